export interface UploadZoneProps {
  /** False gives the full labels and the dashed drop frame. */
  isMobile?: boolean;
}

/** The file upload view (placeholder until the upload view lands): the drop frame only. */
export function UploadZone({ isMobile = false }: UploadZoneProps) {
  return (
    <div
      data-view="upload-zone"
      className={isMobile ? 'h-40 rounded-lg' : 'h-full min-h-40 rounded-lg border-4 border-dashed border-muted-foreground/20'}
    />
  );
}

// Word export: one paragraph per block of the text, 12 pt, the library's default page and styles. Word joins the
// line feeds inside a run's text into spaces, so each line of a block is a run of its own after a break.

export async function buildDocx(text: string): Promise<Blob> {
  const { Document, Packer, Paragraph, TextRun } = await import('docx');
  const paragraphs = text.split('\n\n').map(
    (piece) =>
      new Paragraph({
        children: piece.split('\n').map((line, index) => new TextRun({ text: line, size: 24, ...(index > 0 ? { break: 1 } : {}) })),
      }),
  );
  return Packer.toBlob(new Document({ sections: [{ children: paragraphs }] }));
}

// Word export: one paragraph per block of the text, 12 pt, the library's default page and styles.

export async function buildDocx(text: string): Promise<Blob> {
  const { Document, Packer, Paragraph, TextRun } = await import('docx');
  const paragraphs = text.split('\n\n').map((piece) => new Paragraph({ children: [new TextRun({ text: piece, size: 24 })] }));
  return Packer.toBlob(new Document({ sections: [{ children: paragraphs }] }));
}

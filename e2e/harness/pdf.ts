// What pdfinfo (poppler-utils) reads of a PDF: its page count and the size
// of its first page in points.
import { execFile } from 'node:child_process';

export interface PdfInfo {
  pages: number;
  widthPt: number;
  heightPt: number;
}

export function pdfInfo(path: string): Promise<PdfInfo> {
  return new Promise((resolve, reject) => {
    execFile('pdfinfo', [path], (err, stdout) => {
      if (err) return reject(new Error(`pdfinfo ${path}: ${err.message}`));
      const pages = /^Pages:\s+(\d+)/m.exec(stdout);
      const size = /^Page size:\s+([\d.]+) x ([\d.]+) pts/m.exec(stdout);
      if (!pages || !size) return reject(new Error(`pdfinfo gave no page size for ${path}:\n${stdout}`));
      resolve({ pages: Number(pages[1]), widthPt: Number(size[1]), heightPt: Number(size[2]) });
    });
  });
}

export const MM_IN_PT = 72 / 25.4;

// The company logo change of the sidebar: file checks, reading, decoding,
// the square crop on a canvas and the save of the whole company profile.
//
// Easy to get wrong: `saveCompany` replaces the whole profile, so every field
// goes back with the new logo (postcode included); until a save succeeds the
// stored logo is untouched. An SVG drawn on a canvas may taint it, and then
// reading the PNG back throws.
import { COMPANY_OPTIONAL_FIELDS, saveCompany, type Company, type CompanyFields } from '../access';
import { LOGO_SIDE, LOGO_TEXTS, cropPlacement, logoFileProblem, type CropSettings } from './layout-model';

export const COMPANY_LOGO_CHANGED_EVENT = 'kestrova:company-logo-changed';

export class LogoError extends Error {}

export interface LoadedLogo {
  name: string;
  dataUrl: string;
  image: HTMLImageElement;
}

function readAsDataUrl(file: Blob): Promise<string> {
  return new Promise((resolve, reject) => {
    try {
      const reader = new FileReader();
      reader.onload = () => (typeof reader.result === 'string' ? resolve(reader.result) : reject(new LogoError(LOGO_TEXTS.readFailed)));
      reader.onerror = () => reject(new LogoError(LOGO_TEXTS.readFailed));
      reader.readAsDataURL(file);
    } catch {
      reject(new LogoError(LOGO_TEXTS.readFailed));
    }
  });
}

function decodeImage(dataUrl: string): Promise<HTMLImageElement> {
  return new Promise((resolve, reject) => {
    const img = new Image();
    img.onload = () => (img.naturalWidth > 0 && img.naturalHeight > 0 ? resolve(img) : reject(new LogoError(LOGO_TEXTS.decodeFailed)));
    img.onerror = () => reject(new LogoError(LOGO_TEXTS.decodeFailed));
    img.src = dataUrl;
  });
}

// Checks, reads and decodes the chosen file; the error text is the toast.
export async function loadLogoFile(
  file: File,
  decode: (dataUrl: string) => Promise<HTMLImageElement> = decodeImage,
): Promise<{ ok: true; logo: LoadedLogo } | { ok: false; error: string }> {
  try {
    const problem = logoFileProblem(file);
    if (problem) return { ok: false, error: problem };
    const dataUrl = await readAsDataUrl(file);
    const image = await decode(dataUrl);
    return { ok: true, logo: { name: file.name, dataUrl, image } };
  } catch (err) {
    return { ok: false, error: err instanceof LogoError ? err.message : LOGO_TEXTS.openFailed };
  }
}

type CanvasFactory = () => HTMLCanvasElement;
const defaultCanvas: CanvasFactory = () => document.createElement('canvas');

export function renderCroppedLogo(
  image: CanvasImageSource & { naturalWidth: number; naturalHeight: number },
  crop: CropSettings,
  makeCanvas: CanvasFactory = defaultCanvas,
): string {
  const canvas = makeCanvas();
  canvas.width = LOGO_SIDE;
  canvas.height = LOGO_SIDE;
  const ctx = canvas.getContext('2d');
  if (!ctx) throw new LogoError(LOGO_TEXTS.noCanvas);
  ctx.clearRect(0, 0, LOGO_SIDE, LOGO_SIDE);
  ctx.imageSmoothingEnabled = true;
  ctx.imageSmoothingQuality = 'high';
  const at = cropPlacement(image.naturalWidth, image.naturalHeight, crop);
  ctx.drawImage(image, at.left, at.top, at.width, at.height);
  return canvas.toDataURL('image/png');
}

// The profile's fields as they are, but the logo, which the caller replaces.
const KEPT_FIELDS = COMPANY_OPTIONAL_FIELDS.filter((f) => f !== 'logo_url');

export function companyFieldsWithLogo(company: Company, displayedName: string, logoUrl: string): CompanyFields {
  const fields: CompanyFields = { nome_fantasia: (company.nome_fantasia ?? '').trim() || displayedName };
  for (const key of KEPT_FIELDS) {
    const value = (company[key] ?? '').trim();
    if (value) fields[key] = value;
  }
  fields.logo_url = logoUrl;
  return fields;
}

export async function saveCompanyLogo(
  company: Company | null,
  displayedName: string,
  png: string,
  save: typeof saveCompany = saveCompany,
): Promise<{ ok: true } | { ok: false; error: string }> {
  if (!company) return { ok: false, error: LOGO_TEXTS.noCompany };
  const result = await save(companyFieldsWithLogo(company, displayedName, png));
  if (!result.success) return { ok: false, error: result.error || LOGO_TEXTS.saveFailed };
  return { ok: true };
}

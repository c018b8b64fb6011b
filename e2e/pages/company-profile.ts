// The store's company profile, as receipts print it. No page edits it yet,
// so a test seeds it the way an earlier installation left it: the
// store-scoped local copy, which the program reads when its own stored row
// is missing and then writes back as that row.
import type { KestrovaApp } from '../harness/app';

export interface CompanyProfile {
  nome_fantasia: string;
  telefone?: string;
  cnpj?: string;
  endereco?: string;
  cidade?: string;
  estado?: string;
  mensagem_rodape?: string;
}

export const COMPANY_PROFILE = {
  storedCopyKey: (storeId: string) => `kestrova:${storeId}:kestrova-company:${storeId}`,
} as const;

export class CompanyProfilePage {
  constructor(private readonly app: KestrovaApp) {}

  async seed(storeId: string, company: CompanyProfile): Promise<void> {
    const now = new Date().toISOString();
    const record = { id: `e2e-${storeId}`, store_id: storeId, created_at: now, updated_at: now, ...company };
    await this.app.run('localStorage.setItem(arguments[0], arguments[1]);', COMPANY_PROFILE.storedCopyKey(storeId), JSON.stringify(record));
  }
}

// Who a movement names, as people read it. Some postings store an id as
// "responsável" (a used-device deal stores its seller's or buyer's id, older
// rows a user's id): the screen shows that person's name, the record keeps
// what it stored. A value that names nobody known is shown as it is.
import { readLocalUsers } from '../../access/users';
import { listarPessoasAsync } from '../../shop/pessoas';

export type NomesPorId = ReadonlyMap<string, string>;

export const SEM_NOMES: NomesPorId = new Map();

function filled(value: unknown): string | null {
  return typeof value === 'string' && value.trim() ? value.trim() : null;
}

// The store's users and the people of used-device deals, by id. Never
// raises: a list that cannot be read only leaves its ids unnamed.
export async function lerNomesPorId(): Promise<NomesPorId> {
  const nomes = new Map<string, string>();
  try {
    for (const u of readLocalUsers()) {
      const nome = filled(u.username) ?? filled(u.email);
      if (filled(u.id) && nome) nomes.set(u.id, nome);
    }
  } catch {
    // users unreadable: their ids stay as stored
  }
  try {
    for (const p of await listarPessoasAsync()) nomes.set(p.id, p.nome.trim());
  } catch {
    // people unreadable: their ids stay as stored
  }
  return nomes;
}

export function nomeResponsavel(responsavel: unknown, nomes: NomesPorId): string {
  const valor = filled(responsavel);
  if (!valor) return '';
  return nomes.get(valor) ?? valor;
}

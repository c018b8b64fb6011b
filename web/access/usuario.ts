// The legacy single-user profile of older versions. Nobody signs in with it;
// delete services use its name as the responsible person when no session
// exists, and backups carry it.

import { generateId, readScopedJson, writeScopedJson } from '../data';
import { logger } from '../diagnostics';

const USUARIO_KEY = 'kestrova-usuario';

const USUARIO_TEXTS = {
  invalidStored: 'Usuário no storage é inválido',
  invalidSave: 'Usuário inválido, não será salvo',
  saveError: 'Erro ao salvar usuário:',
  noneToUpdate: 'Nenhum usuário encontrado para atualizar',
  blankName: 'Nome do usuário não pode ser vazio',
  blankEmail: 'Email do usuário não pode ser vazio',
  invalidUpdated: 'Usuário atualizado é inválido',
} as const;

const DEFAULT_USUARIO = {
  nome: 'Usuário',
  email: 'usuario@loja.local',
  cargo: 'Administrador',
  telefone: '(00) 00000-0000',
} as const;

interface Usuario {
  id: string;
  nome: string;
  email: string;
  cargo?: string;
  telefone?: string;
  avatar?: string;
}

const OPTIONAL = ['cargo', 'telefone', 'avatar'] as const;

function isUsuario(value: unknown): value is Usuario {
  if (!value || typeof value !== 'object' || Array.isArray(value)) return false;
  const u = value as Record<string, unknown>;
  if (typeof u.id !== 'string') return false;
  if (typeof u.nome !== 'string' || u.nome.trim() === '') return false;
  if (typeof u.email !== 'string' || u.email.trim() === '') return false;
  return OPTIONAL.every((k) => u[k] === undefined || typeof u[k] === 'string');
}

export function saveUsuario(usuario: Usuario): boolean {
  if (!isUsuario(usuario)) {
    logger.error(USUARIO_TEXTS.invalidSave);
    return false;
  }
  const r = writeScopedJson(USUARIO_KEY, usuario);
  if (!r.success) {
    logger.error(USUARIO_TEXTS.saveError, r.error);
    return false;
  }
  return true;
}

export function getUsuario(): Usuario | null {
  const r = readScopedJson<unknown>(USUARIO_KEY, null);
  if (r.success && r.data !== null && r.data !== undefined) {
    if (isUsuario(r.data)) return r.data;
    logger.error(USUARIO_TEXTS.invalidStored);
    return null;
  }
  const made: Usuario = { id: generateId(), ...DEFAULT_USUARIO };
  if (!isUsuario(made)) return null;
  saveUsuario(made);
  return made;
}

export function atualizarUsuario(changes: Partial<Usuario>): Usuario | null {
  const r = readScopedJson<unknown>(USUARIO_KEY, null);
  const current = r.success && isUsuario(r.data) ? r.data : null;
  if (!current) {
    logger.warn(USUARIO_TEXTS.noneToUpdate);
    return null;
  }
  if (changes.nome !== undefined && String(changes.nome).trim() === '') {
    logger.error(USUARIO_TEXTS.blankName);
    return null;
  }
  if (changes.email !== undefined && String(changes.email).trim() === '') {
    logger.error(USUARIO_TEXTS.blankEmail);
    return null;
  }
  const merged: Usuario = {
    id: current.id,
    nome: changes.nome !== undefined ? String(changes.nome).trim() : current.nome,
    email: changes.email !== undefined ? String(changes.email).trim() : current.email,
  };
  for (const key of OPTIONAL) {
    const value = changes[key];
    if (value !== undefined) merged[key] = typeof value === 'string' ? value.trim() : value;
  }
  if (!isUsuario(merged)) {
    logger.error(USUARIO_TEXTS.invalidUpdated);
    return null;
  }
  return saveUsuario(merged) ? merged : null;
}

// @vitest-environment jsdom
import { beforeEach, describe, expect, it } from 'vitest';
import { STORE, freshInstallation } from './test-fixtures';
import { atualizarUsuario, getUsuario } from './usuario';

const KEY = `kestrova:${STORE}:kestrova-usuario`;

beforeEach(async () => {
  await freshInstallation();
});

describe('legacy single user', () => {
  it('a store without one gets the default profile, saved under the store-scoped key', () => {
    const made = getUsuario();
    expect(made).toMatchObject({ nome: 'Usuário', cargo: 'Administrador' });
    expect(made?.email).not.toBe('');
    expect(JSON.parse(localStorage.getItem(KEY)!)).toEqual(made);
    expect(getUsuario()).toEqual(made);
  });

  it('an invalid stored profile answers null and is left alone', () => {
    localStorage.setItem(KEY, JSON.stringify({ id: 'x', nome: '  ', email: 'a@b' }));
    expect(getUsuario()).toBeNull();
    expect(localStorage.getItem(KEY)).not.toBeNull();
  });

  it('an update trims, keeps what was not given, drops optional fields not given and refuses blanks', () => {
    getUsuario();
    const updated = atualizarUsuario({ nome: '  Joana ' });
    expect(updated).toMatchObject({ nome: 'Joana', email: 'usuario@loja.local' });
    expect(updated).not.toHaveProperty('cargo');
    expect(atualizarUsuario({ email: ' ' })).toBeNull();
    expect(JSON.parse(localStorage.getItem(KEY)!).nome).toBe('Joana');
  });

  it('nothing stored: an update answers null', () => {
    expect(atualizarUsuario({ nome: 'X' })).toBeNull();
  });
});

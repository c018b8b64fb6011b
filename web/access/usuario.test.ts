// @vitest-environment jsdom
import { beforeEach, describe, expect, it } from 'vitest';
import { STORE, freshInstallation } from '../test-support/access-fixtures';
import { getUsuario } from './usuario';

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
});

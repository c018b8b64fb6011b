import { describe, expect, it } from 'vitest';
import { normalizeSearch } from './search';

describe('search normaliser', () => {
  it.each([
    ['Película', 'pelicula'],
    ['PELÍCULA', 'pelicula'],
    ['pelicula', 'pelicula'],
    ['Capa de Silicone Ação', 'capa de silicone acao'],
    ['João Conceição', 'joao conceicao'],
    ['Çãõâêô àü', 'caoaeo au'],
    ['(11) 98888-7777', '(11) 98888-7777'],
    [null, ''],
    [12.5, '12.5'],
  ])('%j is searched as %j', (text, key) => {
    expect(normalizeSearch(text)).toBe(key);
  });

  it.each([
    ['pelicula', 'Película 3D iPhone'],
    ['PELÍC', 'película 3d'],
    ['joao', 'JOÃO DA SILVA'],
    ['conceição', 'Maria Conceicao'],
  ])('the query %j finds %j', (query, text) => {
    expect(normalizeSearch(text).includes(normalizeSearch(query))).toBe(true);
  });
});

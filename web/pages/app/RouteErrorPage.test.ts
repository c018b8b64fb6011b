// What the route error page says for each kind of thing a page can throw.
import { describe, expect, it } from 'vitest';
import { describeRouteError } from './RouteErrorPage';

describe('the route error page', () => {
  it.each([
    [{ status: 404, statusText: 'Not Found' }, 'Erro 404', 'Not Found'],
    [new Error('quebrou'), 'Ops… algo deu errado', 'quebrou'],
    ['texto solto', 'Ops… algo deu errado', 'texto solto'],
    [42, 'Ops… algo deu errado', 'Ocorreu um erro inesperado.'],
  ])('%j reads as "%s" / "%s"', (error, title, message) => {
    expect(describeRouteError(error)).toEqual({ title, message });
  });
});

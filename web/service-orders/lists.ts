// Fixed choices of the service-order form, in the order the form shows them.
// The intake checklist print reads the accessory names too.

export const ACESSORIOS_OS = [
  'Carregador',
  'Cabo USB',
  'Capinha',
  'Película',
  'Chip',
  'Cartão de memória',
  'Caixa',
  'Fone',
  'Outro',
] as const;

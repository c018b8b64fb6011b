// Brazilian input masks. Each rewrite replaces only the first occurrence of
// its pattern, so a half-typed value already shows the groups it has and
// grows into the full mask as digits arrive. Phone numbers are never cut
// (digits past the eleventh stay after the last group); CPF, CNPJ and CEP
// keep only as many digits as the document has.

export type MaskType = 'phone' | 'cpf' | 'cnpj' | 'cep' | 'currency' | 'none';

export function onlyDigits(value: string): string {
  return String(value ?? '').replace(/\D/g, '');
}

export function applyMask(value: string, mask: MaskType | string = 'none'): string {
  const text = String(value ?? '');
  switch (mask) {
    case 'phone': {
      const d = onlyDigits(text);
      const withArea = d.replace(/^(\d{2})(\d)/, '($1) $2');
      return d.length <= 10 ? withArea.replace(/(\d{4})(\d)/, '$1-$2') : withArea.replace(/(\d{5})(\d)/, '$1-$2');
    }
    case 'cpf':
      return onlyDigits(text)
        .slice(0, 11)
        .replace(/(\d{3})(\d)/, '$1.$2')
        .replace(/(\d{3})(\d)/, '$1.$2')
        .replace(/(\d{3})(\d{1,2})$/, '$1-$2');
    case 'cnpj':
      return onlyDigits(text)
        .slice(0, 14)
        .replace(/^(\d{2})(\d)/, '$1.$2')
        .replace(/^(\d{2})\.(\d{3})(\d)/, '$1.$2.$3')
        .replace(/\.(\d{3})(\d)/, '.$1/$2')
        .replace(/(\d{4})(\d)/, '$1-$2');
    case 'cep':
      return onlyDigits(text)
        .slice(0, 8)
        .replace(/^(\d{5})(\d)/, '$1-$2');
    case 'currency':
      return text.replace(/[^\d,.-]/g, '');
    default:
      return text;
  }
}

export function maskInputMode(mask: MaskType | string, given?: string): string {
  if (mask === 'phone' || mask === 'cep') return 'tel';
  if (mask === 'cpf' || mask === 'cnpj' || mask === 'currency') return 'numeric';
  return given || 'text';
}

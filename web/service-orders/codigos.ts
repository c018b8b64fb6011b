// The bench's reference data: the dial-code catalogue of the codes page and
// the outside IMEI check services of the IMEI page. Neither reads or writes
// a record.
//
// Where the dial strings come from: the IMEI display and the call-forwarding,
// caller-number and call-waiting interrogations are the standard GSM codes
// (3GPP TS 22.030); every other string is a manufacturer's service or test
// code as widely published for repair benches. They vary by model and
// firmware, so the page only copies them: it never dials.
//
// Easy to get wrong: Motorola lists one dial string twice (vibration with LED
// and vibration alone), so a list key is never the dial string; two LG
// entries carry the word "modelo", to be replaced by the device's model.
import settings from '../../config/web.json';

type CategoriaCodigo = 'info' | 'teste' | 'config' | 'reset';

interface CodigoSecreto {
  codigo: string;
  descricao: string;
  categoria: CategoriaCodigo;
}

export interface MarcaCodigos {
  id: string;
  nome: string;
  icon: string;
  cor: string;
  codigos: readonly CodigoSecreto[];
}

const c = (codigo: string, descricao: string, categoria: CategoriaCodigo): CodigoSecreto => ({ codigo, descricao, categoria });

const IMEI = '*#06#';
const INFO_ANDROID = '*#*#4636#*#*';
const MAC_WIFI = '*#*#232338#*#*';
const TESTE_BLUETOOTH = '*#*#232331#*#*';
const ENDERECO_BLUETOOTH = '*#*#232337#*#*';
const VIBRACAO_LED = '*#*#0842#*#*';

export const CATALOGO_CODIGOS: readonly MarcaCodigos[] = [
  {
    id: 'apple',
    nome: 'Apple / iPhone',
    icon: '🍎',
    cor: '#000000',
    codigos: [
      c(IMEI, 'Exibir número IMEI', 'info'),
      c('*#21#', 'Verificar redirecionamento de chamadas', 'info'),
      c('*#62#', 'Verificar redirecionamento quando não atende', 'info'),
      c('*#67#', 'Verificar redirecionamento quando ocupado', 'info'),
      c('*#30#', 'Exibir número do telefone', 'info'),
      c('*#43#', 'Verificar status de chamada em espera', 'info'),
      c('*#5005*7672#', 'Verificar número de mensagens de texto', 'info'),
      c('*3001#12345#*', 'Menu de teste (LCD, vibração, som)', 'teste'),
    ],
  },
  {
    id: 'samsung',
    nome: 'Samsung',
    icon: '📱',
    cor: '#1428A0',
    codigos: [
      c(IMEI, 'Exibir número IMEI', 'info'),
      c('*#0*#', 'Menu de teste do hardware', 'teste'),
      c(INFO_ANDROID, 'Informações do telefone e bateria', 'info'),
      c('*#0228#', 'Status da bateria', 'info'),
      c('*#0011#', 'Menu de serviço (modo RF)', 'config'),
      c('*#1234#', 'Versão do firmware', 'info'),
      c('*#0842#', 'Teste de vibração', 'teste'),
      c('*#2663#', 'Versão da tela touch', 'info'),
      c('*#34971539#', 'Informações da câmera', 'info'),
      c('*2767*3855#', 'Reset completo do aparelho (CUIDADO!)', 'reset'),
    ],
  },
  {
    id: 'xiaomi',
    nome: 'Xiaomi',
    icon: '📲',
    cor: '#FF6900',
    codigos: [
      c(IMEI, 'Exibir número IMEI', 'info'),
      c(INFO_ANDROID, 'Informações do telefone e bateria', 'info'),
      c('*#*#6484#*#*', 'Menu de teste do hardware', 'teste'),
      c(VIBRACAO_LED, 'Teste de vibração e LED', 'teste'),
      c(MAC_WIFI, 'Exibir endereço MAC WiFi', 'info'),
      c('*#*#1111#*#*', 'Versão do software FTA', 'info'),
      c('*#*#2222#*#*', 'Versão do hardware FTA', 'info'),
      c(TESTE_BLUETOOTH, 'Teste do Bluetooth', 'teste'),
      c(ENDERECO_BLUETOOTH, 'Endereço Bluetooth', 'info'),
    ],
  },
  {
    id: 'motorola',
    nome: 'Motorola',
    icon: '📱',
    cor: '#E11427',
    codigos: [
      c(IMEI, 'Exibir número IMEI', 'info'),
      c(INFO_ANDROID, 'Informações do telefone e bateria', 'info'),
      c(MAC_WIFI, 'Exibir endereço MAC WiFi', 'info'),
      c(VIBRACAO_LED, 'Teste de vibração e LED', 'teste'),
      c(TESTE_BLUETOOTH, 'Teste do Bluetooth', 'teste'),
      c('*#*#7262626#*#*', 'Teste de campo (RF)', 'teste'),
      c(ENDERECO_BLUETOOTH, 'Endereço Bluetooth', 'info'),
      c(VIBRACAO_LED, 'Teste de vibração', 'teste'),
    ],
  },
  {
    id: 'lg',
    nome: 'LG',
    icon: '📱',
    cor: '#A50034',
    codigos: [
      c(IMEI, 'Exibir número IMEI', 'info'),
      c(INFO_ANDROID, 'Informações do telefone e bateria', 'info'),
      c('3845#*modelo#', 'Menu de teste (substitua "modelo" pelo modelo)', 'teste'),
      c('5689#*modelo#', 'Menu oculto (substitua "modelo" pelo modelo)', 'config'),
      c(MAC_WIFI, 'Exibir endereço MAC WiFi', 'info'),
      c('*#*#0842#*#*', 'Teste de vibração', 'teste'),
      c(TESTE_BLUETOOTH, 'Teste do Bluetooth', 'teste'),
      c(ENDERECO_BLUETOOTH, 'Endereço Bluetooth', 'info'),
    ],
  },
  {
    id: 'nokia',
    nome: 'Nokia',
    icon: '📱',
    cor: '#124191',
    codigos: [
      c(IMEI, 'Exibir número IMEI', 'info'),
      c('*#0000#', 'Versão do software', 'info'),
      c('*#92702689#', 'Informações de uso (tempo de chamadas)', 'info'),
      c('*#2820#', 'Endereço Bluetooth', 'info'),
      c('*#7370#', 'Reset completo (CUIDADO!)', 'reset'),
      c('*#7780#', 'Reset de fábrica (CUIDADO!)', 'reset'),
      c('*#62209526#', 'Exibir endereço MAC WiFi', 'info'),
      c(INFO_ANDROID, 'Informações do telefone e bateria', 'info'),
    ],
  },
  {
    id: 'huawei',
    nome: 'Huawei',
    icon: '📱',
    cor: '#FF0000',
    codigos: [
      c(IMEI, 'Exibir número IMEI', 'info'),
      c(INFO_ANDROID, 'Informações do telefone e bateria', 'info'),
      c('*#*#2846579#*#*', 'Menu de projeto (testes)', 'teste'),
      c(MAC_WIFI, 'Exibir endereço MAC WiFi', 'info'),
      c(VIBRACAO_LED, 'Teste de vibração e LED', 'teste'),
      c(TESTE_BLUETOOTH, 'Teste do Bluetooth', 'teste'),
      c(ENDERECO_BLUETOOTH, 'Endereço Bluetooth', 'info'),
      c('*#*#6130#*#*', 'Menu de teste do hardware', 'teste'),
    ],
  },
];

const CATEGORIAS_CODIGO: Readonly<Record<string, { icon: string; label: string }>> = {
  info: { icon: 'ℹ️', label: 'Informação' },
  teste: { icon: '🔧', label: 'Teste' },
  reset: { icon: '⚠️', label: 'Reset' },
  config: { icon: '⚙️', label: 'Configuração' },
};

const CATEGORIA_OUTRA = { icon: '📋', label: 'Outro' } as const;

export function categoriaCodigo(categoria: string): { icon: string; label: string } {
  return CATEGORIAS_CODIGO[categoria] ?? CATEGORIA_OUTRA;
}

interface TotaisCatalogo {
  marcas: number;
  codigos: number;
  testes: number;
  resets: number;
}

export function totaisCatalogo(catalogo: readonly MarcaCodigos[] = CATALOGO_CODIGOS): TotaisCatalogo {
  const todos = catalogo.flatMap((m) => m.codigos);
  return {
    marcas: catalogo.length,
    codigos: todos.length,
    testes: todos.filter((x) => x.categoria === 'teste').length,
    resets: todos.filter((x) => x.categoria === 'reset').length,
  };
}

// Lower-cased once per catalogue, not per keystroke.
interface MarcaIndexada {
  marca: MarcaCodigos;
  nome: string;
  textos: string[];
}

export function indexarCatalogo(catalogo: readonly MarcaCodigos[] = CATALOGO_CODIGOS): MarcaIndexada[] {
  return catalogo.map((marca) => ({
    marca,
    nome: marca.nome.toLowerCase(),
    textos: marca.codigos.flatMap((x) => [x.codigo.toLowerCase(), x.descricao.toLowerCase()]),
  }));
}

/** The brands whose name, or one of whose dial strings or descriptions, holds the text. */
export function filtrarMarcas(indice: readonly MarcaIndexada[], texto: string): MarcaCodigos[] {
  const q = texto.trim().toLowerCase();
  if (!q) return indice.map((i) => i.marca);
  return indice.filter((i) => i.nome.includes(q) || i.textos.some((t) => t.includes(q))).map((i) => i.marca);
}

// ------------------------------------------------------------ IMEI services

interface ServicoImei {
  nome: string;
  descricao: string;
  url: string;
  cor: string;
  icone: string;
}

interface ServicoImeiSetting {
  name: string;
  url: string;
  icon: string;
}

const IMEI_SETTINGS = (settings as { imeiServices: Record<'imei' | 'anatel' | 'icloud', ServicoImeiSetting> }).imeiServices;

// The addresses, and the first and third names and icon texts, are build
// settings (config/web.json); the descriptions and colours are the page's.
export const SERVICOS_IMEI: readonly ServicoImei[] = [
  {
    nome: IMEI_SETTINGS.imei.name,
    descricao: 'Verificação gratuita de IMEI - Descubra informações sobre Blacklist, Operadora, SimLock e mais',
    url: IMEI_SETTINGS.imei.url,
    cor: '#3b82f6',
    icone: IMEI_SETTINGS.imei.icon,
  },
  {
    nome: 'Consulta Anatel',
    descricao: 'Verifique se o aparelho está impedido (bloqueado por roubo/furto/perda) na rede brasileira',
    url: IMEI_SETTINGS.anatel.url,
    cor: '#10b981',
    icone: 'AN',
  },
  {
    nome: IMEI_SETTINGS.icloud.name,
    descricao: 'Verificação gratuita de iCloud - Verifique se o iPhone está bloqueado pelo iCloud',
    url: IMEI_SETTINGS.icloud.url,
    cor: '#f59e0b',
    icone: IMEI_SETTINGS.icloud.icon,
  },
];

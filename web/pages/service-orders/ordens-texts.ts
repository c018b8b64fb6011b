// The service-order page's texts: toasts, refusals, titles and the list's
// filters, written once for the page and its pieces.
import type { FiltroStatus } from '../../service-orders/formulario';

export const ORDENS_PAGE_TEXTS = {
  semCliente: 'Selecione um cliente.',
  clienteNaoEncontrado: 'Cliente não encontrado.',
  semDefeito: 'Informe ao menos um defeito relatado ou um defeito avulso.',
  telefonePreenchido: 'Telefone do cliente preenchido automaticamente.',
  criada: (numero: string) => `Ordem ${numero} criada com sucesso!`,
  atualizada: (numero: string) => `Ordem ${numero} atualizada com sucesso!`,
  erroCriar: 'Erro ao criar ordem. Revise os dados e tente novamente.',
  erroAtualizar: 'Erro ao atualizar ordem. Revise os dados e tente novamente.',
  excluida: '✅ Ordem excluída e estornada no fluxo de caixa!',
  erroExcluir: '❌ Erro ao excluir ordem.',
  confirmarTitulo: '🔐 Confirmar Exclusão de Ordem',
  confirmarMensagem: '⚠️ Esta ação irá excluir a ordem de serviço e criar um estorno no fluxo de caixa. Digite a senha para confirmar:',
  naoSalvos: 'A OS tem dados não salvos. Deseja sair mesmo assim?',
  semPermissaoCriar: 'Sem permissão para criar',
  semPermissaoEditar: 'Sem permissão para editar',
  semPermissaoExcluir: 'Sem permissão para excluir',
  nomeObrigatorio: 'Nome do cliente é obrigatório.',
  clienteCriado: 'Cliente criado com sucesso!',
  erroClienteRapido: 'Erro ao criar cliente.',
  buscaPlaceholder: 'Buscar por número, cliente, equipamento, IMEI...',
  kicker: 'Pós-venda e assistência',
  titulo: 'Ordens de serviço',
  novaOrdem: 'Nova ordem',
  tituloNova: 'Nova Ordem de Serviço',
  tituloEdicao: 'Editar Ordem de Serviço',
  editarOrdem: 'Editar ordem',
  excluirOrdem: 'Excluir ordem',
  vazioTitulo: 'Nenhuma OS encontrada',
  vazioMensagem: 'Ajuste os filtros/período ou crie uma nova ordem de serviço.',
  limparFiltros: 'Limpar filtros',
  itensPaginador: 'ordens de serviço',
  novoClienteTitulo: 'Novo Cliente',
  criarCliente: 'Criar cliente',
} as const;

export const FILTROS: ReadonlyArray<{ value: FiltroStatus; label: string }> = [
  { value: 'todas', label: 'Todas' },
  { value: 'aberta', label: 'Abertas' },
  { value: 'em_andamento', label: 'Em andamento' },
  { value: 'concluida', label: 'Concluídas' },
];

export type Periodo = 'hoje' | '7dias' | 'mes' | 'personalizado';
export const PERIODOS: ReadonlyArray<{ value: Periodo; label: string }> = [
  { value: 'hoje', label: 'Hoje' },
  { value: '7dias', label: 'Últimos 7 dias' },
  { value: 'mes', label: 'Este mês' },
  { value: 'personalizado', label: 'Período personalizado' },
];

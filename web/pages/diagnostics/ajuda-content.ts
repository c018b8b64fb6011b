// The help centre's fixed content: the support contact build settings, the
// questions and answers (in the help markup), the categories, and the markup
// renderer.
//
// Easy to get wrong: the markup escapes first ("&" before the rest), then
// makes bold spans and list items, so nothing an answer holds can become
// markup of its own.
import settings from '../../../config/web.json';

/** Support contact, set per build in config/web.json; empty by default. */
export const SUPPORT_WHATSAPP_NUMBER: string = settings.SUPPORT_WHATSAPP_NUMBER;
export const SUPPORT_PHONE_LABEL: string = settings.SUPPORT_PHONE_LABEL;
export const SUPPORT_NAME: string = settings.SUPPORT_NAME;

export const FAQ_CATEGORIES = [
  'Todas',
  'Vendas',
  'Ordens de Serviço',
  'Produtos',
  'Clientes',
  'Financeiro',
  'Relatórios',
  'Sincronização',
  'Configurações',
  'Backup',
] as const;

export type FaqCategory = (typeof FAQ_CATEGORIES)[number];

interface FaqEntry {
  id: string;
  categoria: Exclude<FaqCategory, 'Todas'>;
  pergunta: string;
  resposta: string;
}

const lines = (...l: string[]) => l.join('\n');

const FAQ_ENTRIES: readonly FaqEntry[] = [
  {
    id: 'venda-1',
    categoria: 'Vendas',
    pergunta: 'Como fazer uma venda?',
    resposta: lines(
      '**Passo a passo:**',
      '1. Acesse **Vendas** no menu lateral',
      '2. Clique em **+ Nova Venda** ou **⚡ Venda Rápida**',
      '3. Adicione produtos clicando em **+ Adicionar Produto**',
      '4. Selecione o cliente (opcional)',
      '5. Escolha a forma de pagamento (Dinheiro, PIX, Débito, Crédito)',
      '6. Para crédito: selecione o número de parcelas (1-12x)',
      '7. Clique em **Finalizar Venda**',
      '',
      '**Dica:** Use Venda Rápida para agilizar o processo!',
    ),
  },
  {
    id: 'venda-2',
    categoria: 'Vendas',
    pergunta: 'Como funcionam as taxas de cartão?',
    resposta: lines(
      'As taxas são aplicadas automaticamente conforme configurado em **Configurações > Taxas de Pagamento**:',
      '',
      '**Débito:** Taxa única (ex: 1.66%)',
      '**Crédito:** Taxa varia por parcela (1x-12x)',
      '',
      'O sistema calcula automaticamente:',
      '- Valor bruto da venda',
      '- Taxa aplicada (%)',
      '- Valor líquido a receber',
      '',
      'Você pode **simular taxas** em **Financeiro > Simular Taxas**.',
    ),
  },
  {
    id: 'venda-3',
    categoria: 'Vendas',
    pergunta: 'Como imprimir comprovante de venda?',
    resposta: lines(
      '1. Acesse **Vendas** no menu',
      '2. Localize a venda desejada',
      '3. Clique no botão **🖨️ Imprimir** ao lado da venda',
      '4. A impressão abrirá automaticamente',
      '',
      '**Comprovante inclui:**',
      '- Dados da loja',
      '- Dados do cliente',
      '- Produtos vendidos',
      '- Valores e taxas',
      '- Forma de pagamento',
      '- Termos de garantia',
    ),
  },
  {
    id: 'os-1',
    categoria: 'Ordens de Serviço',
    pergunta: 'Como abrir uma ordem de serviço?',
    resposta: lines(
      '**Passo a passo:**',
      '1. Acesse **Ordens de Serviço** no menu',
      '2. Clique em **+ Nova Ordem**',
      '3. Preencha os dados do cliente',
      '4. Descreva o defeito relatado',
      '5. Adicione observações técnicas',
      '6. Informe valor de serviço e peças',
      '7. Clique em **Criar Ordem**',
      '',
      '**Status da OS:**',
      '- **Aberta:** Recém-criada',
      '- **Em Andamento:** Em execução',
      '- **Aguardando Peça:** Aguardando peças',
      '- **Concluída:** Finalizada',
      '- **Cancelada:** Cancelada',
    ),
  },
  {
    id: 'os-2',
    categoria: 'Ordens de Serviço',
    pergunta: 'Como adicionar acessórios à OS?',
    resposta: lines(
      '1. Ao criar/editar uma OS',
      '2. Na seção **Acessórios Entregues**',
      '3. Clique em **+ Adicionar Acessório**',
      '4. Digite o nome do acessório (ex: Carregador, Capa, Fone)',
      '5. Repita para cada acessório',
      '',
      '**Importante:** Acessórios aparecem no termo de garantia impresso!',
    ),
  },
  {
    id: 'prod-1',
    categoria: 'Produtos',
    pergunta: 'Como cadastrar produtos?',
    resposta: lines(
      '**Passo a passo:**',
      '1. Acesse **Produtos** no menu',
      '2. Clique em **+ Novo Produto**',
      '3. Preencha:',
      '   - Nome do produto',
      '   - Preço de venda',
      '   - Custo (opcional, para cálculo de lucro)',
      '   - Estoque inicial',
      '   - Categoria',
      '4. Clique em **Salvar**',
      '',
      '**Dica:** Configure o estoque mínimo para alertas!',
    ),
  },
  {
    id: 'prod-2',
    categoria: 'Produtos',
    pergunta: 'Como controlar estoque?',
    resposta: lines(
      'O sistema controla estoque **automaticamente**:',
      '',
      '**Vendas:** Subtrai do estoque',
      '**Devolução:** Devolve ao estoque',
      '**Edição manual:** Ajuste direto no produto',
      '',
      'Para ver movimentações:',
      '1. Acesse **Estoque** no menu',
      '2. Veja entradas e saídas',
      '3. Filtre por período',
      '',
      '**Alerta:** Produtos com estoque baixo aparecem em destaque!',
    ),
  },
  {
    id: 'cli-1',
    categoria: 'Clientes',
    pergunta: 'Como cadastrar clientes?',
    resposta: lines(
      '**Passo a passo:**',
      '1. Acesse **Clientes** no menu',
      '2. Clique em **+ Novo Cliente**',
      '3. Preencha:',
      '   - Nome completo',
      '   - CPF/CNPJ (opcional)',
      '   - Telefone (importante para contato)',
      '   - Endereço',
      '4. Clique em **Salvar**',
      '',
      '**Vantagens:**',
      '- Histórico de compras',
      '- Dados salvos para próximas vendas',
      '- Download de comprovante em PDF 80mm',
    ),
  },
  {
    id: 'cli-2',
    categoria: 'Clientes',
    pergunta: 'Como baixar o comprovante em PDF?',
    resposta: lines(
      '1. Na tela de **Vendas** ou **Ordens de Serviço**',
      '2. Localize a venda/OS',
      '3. Clique no botão **Salvar PDF**',
      '4. O sistema gera o comprovante ajustado em 80mm',
      '5. Escolha a pasta e o nome do arquivo na janela do sistema',
      '6. A pasta abre com o PDF selecionado',
      '',
      '**Disponível no aplicativo desktop.**',
    ),
  },
  {
    id: 'fin-1',
    categoria: 'Financeiro',
    pergunta: 'Como ver o fluxo de caixa?',
    resposta: lines(
      '**Acesse Fluxo de Caixa:**',
      '1. Clique em **Fluxo de Caixa** no menu',
      '2. Veja resumo:',
      '   - Total de Entradas (vendas, recibos)',
      '   - Total de Saídas (compras, despesas)',
      '   - Saldo do Período',
      '',
      '**Filtros disponíveis:**',
      '- Por data (hoje, semana, mês)',
      '- Por forma de pagamento',
      '- Por categoria',
      '',
      '**Retirada do Caixa:**',
      'Clique em **💸 Retirada do Caixa** para registrar saídas',
    ),
  },
  {
    id: 'fin-2',
    categoria: 'Financeiro',
    pergunta: 'Como lançar despesas?',
    resposta: lines(
      '1. Acesse **Financeiro** no menu',
      '2. Clique em **+ Lançamento**',
      '3. Selecione **Tipo: Saída**',
      '4. Preencha:',
      '   - Valor',
      '   - Categoria (Compra de Peças, Despesas, etc.)',
      '   - Forma de pagamento',
      '   - Descrição',
      '5. Clique em **Salvar**',
      '',
      '**Categorias disponíveis:**',
      '- Compra de Peças',
      '- Despesas Operacionais',
      '- Retirada do Caixa',
      '- Outras Saídas',
    ),
  },
  {
    id: 'rel-1',
    categoria: 'Relatórios',
    pergunta: 'Como gerar relatórios?',
    resposta: lines(
      '1. Acesse **Relatórios** no menu',
      '2. Escolha o tipo:',
      '   - Vendas por Período',
      '   - Produtos Mais Vendidos',
      '   - Lucro por Produto',
      '   - Ordens de Serviço',
      '   - Financeiro',
      '3. Selecione o período',
      '4. Clique em **Gerar Relatório**',
      '',
      '**Exportar:**',
      '- Clique em **📥 Exportar** para baixar PDF/Excel',
    ),
  },
  {
    id: 'sync-1',
    categoria: 'Sincronização',
    pergunta: 'Como funciona a sincronização?',
    resposta: lines(
      'O sistema sincroniza **automaticamente** entre dispositivos:',
      '',
      '**Web ↔ Mobile:** Dados sincronizam em tempo real',
      '',
      '**Modo Offline:**',
      '- Trabalhe sem internet',
      '- Dados salvos localmente',
      '- Sincronização automática ao reconectar',
      '',
      '**Status de Sync:**',
      '- 🟢 Online: Sincronizado',
      '- 🟡 Pendente: Aguardando sincronização',
      '- 🔴 Erro: Problema de conexão',
      '',
      '**Diagnóstico:** Acesse **Configurações > Diagnóstico de Sync**',
    ),
  },
  {
    id: 'config-1',
    categoria: 'Configurações',
    pergunta: 'Como configurar taxas de cartão?',
    resposta: lines(
      '1. Acesse **Configurações** no menu',
      '2. Clique em **Taxas de Pagamento**',
      '3. Configure:',
      '   - **Débito:** Taxa única (ex: 1.66%)',
      '   - **Crédito:** Taxa por parcela (1x-12x)',
      '4. Clique em **Salvar**',
      '',
      '**As taxas são aplicadas automaticamente** em todas as vendas!',
      '',
      '**Dica:** Use **Simular Taxas** para testar antes de configurar.',
    ),
  },
  {
    id: 'config-2',
    categoria: 'Configurações',
    pergunta: 'Como personalizar termos de garantia?',
    resposta: lines(
      '1. Acesse **Configurações** no menu',
      '2. Clique em **Termos de Garantia**',
      '3. Edite o texto padrão',
      '4. Clique em **📌 Fixar Termos** para usar em todas as OS',
      '5. Clique em **Salvar**',
      '',
      '**O termo aparece** em todos os comprovantes impressos!',
    ),
  },
  {
    id: 'backup-1',
    categoria: 'Backup',
    pergunta: 'Como fazer backup dos dados?',
    resposta: lines(
      '**Backup Automático:**',
      'No Desktop offline, o sistema salva os dados no banco local SQLite deste PC. Use Backup para copiar os dados com segurança.',
      '',
      '**Backup Manual:**',
      '1. Acesse **Configurações > Backup**',
      '2. Clique em **📥 Exportar Dados**',
      '3. Arquivo JSON será baixado',
      '4. Guarde em local seguro',
      '',
      '**Restaurar:**',
      '1. Acesse **Configurações > Backup**',
      '2. Clique em **📤 Importar Dados**',
      '3. Selecione o arquivo JSON',
      '4. Confirme a restauração',
    ),
  },
];

function escapeHtml(text: string): string {
  return text.replace(/&/g, '&amp;').replace(/</g, '&lt;').replace(/>/g, '&gt;').replace(/"/g, '&quot;').replace(/'/g, '&#39;');
}

/** The help markup to HTML: escaped lines, bold spans, list items, joined by line breaks. */
export function renderHelpMarkup(text: string): string {
  return text
    .split('\n')
    .map((raw) => {
      const line = escapeHtml(raw).replace(/\*\*(.+?)\*\*/g, '<strong>$1</strong>');
      const trimmed = line.replace(/^\s+/, '');
      if (trimmed.startsWith('- ')) return `<li>${trimmed.slice(2)}</li>`;
      const numbered = /^\d+\.\s*/.exec(trimmed);
      if (numbered) return `<li>${trimmed.slice(numbered[0].length)}</li>`;
      return line;
    })
    .join('\n');
}

/** Entries of a category whose question or answer contains the search text (lower-cased, raw markup). */
export function filterFaq(categoria: FaqCategory, search: string): FaqEntry[] {
  const needle = search.toLowerCase();
  return FAQ_ENTRIES.filter(
    (entry) =>
      (categoria === 'Todas' || entry.categoria === categoria) &&
      (!needle || entry.pergunta.toLowerCase().includes(needle) || entry.resposta.toLowerCase().includes(needle)),
  );
}

// Texts and tones of the diagnostic centre, shared by its sections.
import type { HealthReport } from '../../diagnostics';

export const DIAGNOSTICO_TEXTS = {
  kicker: 'P10V · diagnóstico, testes e regressão',
  title: 'Central de Diagnóstico',
  lead: 'Diagnóstico Técnico evoluído: encontra falhas, regressões, dados sumidos, logs estranhos, SQLite ativo, store_id e device_id.',
  refresh: 'Atualizar',
  copy: 'Copiar diagnóstico',
  export: 'Exportar diagnóstico',
  saveBaseline: 'Salvar linha base',
  clearBaseline: 'Limpar linha base',
  saveAllowed: 'Salvar linha base segura',
  saveBlockedTip: 'Resolva P0/P1/P2 e confirme Produtos/Vendas na UI x SQLite antes',
  refreshing: (reason: string) => `Atualizando diagnóstico (${reason})...`,
  refreshed: (at: string) => `Diagnóstico atualizado: ${at}`,
  refreshFailed: (msg: string) => `Erro ao coletar diagnóstico: ${msg}`,
  copied: 'Diagnóstico completo P10V/P10U copiado. Pode colar no chat.',
  copyFailed: 'Não consegui copiar automaticamente. Use Exportar diagnóstico.',
  exported: (path: string) => `Exportado em: ${path}`,
  exportFallback: (err: string) => `Fallback de exportação acionado. Erro AppData: ${err}`,
  baselineBlocked: 'Linha base bloqueada: resolva P0/P1/P2 relevantes e confirme Produtos/Vendas na UI x SQLite antes de salvar.',
  baselineSaved: (at: string) => `Linha base salva para regressão: ${at}`,
  baselineCleared: 'Linha base de regressão removida.',
  heroKicker: 'P10V · central inteligente',
  collecting: 'COLETANDO',
  collectingSummary: 'Coletando dados do sistema, banco e logs.',
  severityStrip: 'Alertas por prioridade',
  issuesTitle: 'Alertas inteligentes',
  issuesNote: 'P0/P1 bloqueiam release final. P2/P3 ajudam a encontrar comportamento estranho.',
  noIssues: 'Nenhum alerta inteligente gerado ainda.',
  testsTitle: 'Testes rápidos seguros',
  testsNote: 'Testes de leitura/estado. Não apagam AppData, não trocam loja e não expõem segredo.',
  scanTitle: 'Scan completo',
  scanNote: 'Varredura somente leitura de integridade SQLite, backup, segurança local e release/update.',
  modulesTitle: 'Módulos monitorados',
  modulesNote: 'Ajuda a saber se o dado sumiu do banco ou só não apareceu na tela/listagem.',
  uiTitle: 'Prova UI x SQLite',
  uiNote: 'Compara dados reais do banco com a quantidade visível nas telas abertas nesta sessão.',
  roadmapTitle: 'Roteiro de teste real',
  roadmapNote: 'Use este roteiro antes de gerar MSI final.',
  roadmap: [
    'Atualizar esta Central e confirmar aumento nas contagens.',
    'Trocar de aba, voltar e confirmar que os dados seguem visíveis.',
    'Fechar o app, abrir novamente e comparar store_id/device_id/DB ativo.',
    'Salvar linha base quando estiver correto e usar para detectar regressão após update.',
    'Exportar diagnóstico TXT/JSON se algo sumir, travar ou aparecer estranho.',
  ],
  noCounts: 'Nenhuma contagem disponível ainda.',
  noDbFiles: 'Nenhum arquivo .db listado.',
  logTitle: 'Log ao vivo / texto para suporte',
} as const;

export function statusTone(status: string | undefined): string {
  return status === 'ok' ? 'ok' : status === 'warn' ? 'warn' : status === 'critical' ? 'danger' : 'neutral';
}
export function dbTone(status: string | undefined): string {
  return status === 'ok' ? 'ok' : status === 'warning' ? 'warn' : status === 'critical' ? 'danger' : 'neutral';
}
export function severityTone(severity: string): string {
  return severity === 'P0' ? 'danger' : severity === 'P1' ? 'warn' : severity === 'P2' ? 'caution' : severity === 'P3' ? 'neutral' : 'ok';
}

/** Saving a baseline needs no P0–P2 issue and confirmed (or empty) product and sale lists. */
export function canSaveBaseline(report: HealthReport | null): boolean {
  if (!report) return false;
  if (report.issues.some((i) => i.severity === 'P0' || i.severity === 'P1' || i.severity === 'P2')) return false;
  return ['produtos', 'vendas'].every((key) => {
    const check = report.uiModules.find((u) => u.key === key);
    return !check || check.sqliteCount === 0 || (!check.stale && check.status === 'ok');
  });
}

export function ptBr(iso: string): string {
  const d = new Date(iso);
  return Number.isNaN(d.getTime()) ? iso : d.toLocaleString('pt-BR');
}

// The backup page's persistence diagnostic: how many records each module
// holds (the larger of the database count and the loaded list), whether
// photos and attachments are really on disk, and the warnings that say the
// program may be looking at the wrong database.
import { getActiveStoreId, getClientId, getDeviceId, getRepositoryByTableKey } from '../data';
import { getPersistenceInfo, type PersistenceInfo } from '../diagnostics';
import { localAttachmentRows, readAttachment } from './attachments';

type ModuleStatus = 'OK' | 'ATENCAO' | 'VAZIO';

interface BackupModuleRow {
  key: string;
  label: string;
  count: number;
  priority: 'P0' | 'P1' | 'P2';
  status: ModuleStatus;
}

interface BackupMediaRow {
  key: string;
  label: string;
  total: number;
  saved: number;
  status: ModuleStatus;
  detail: string;
}

export interface BackupDiagnostic {
  runtime: 'desktop';
  clientId: string;
  deviceId: string;
  storeId: string;
  databasePath: string;
  databaseStatus: string;
  totalRecords: number;
  modules: BackupModuleRow[];
  media: BackupMediaRow[];
  persistenceInfo: PersistenceInfo | null;
  warnings: string[];
}

const DIAGNOSTIC_MODULES: ReadonlyArray<{ key: string; tableKey: string; label: string; priority: 'P0' | 'P1' | 'P2' }> = [
  { key: 'clientes', tableKey: 'customers', label: 'Clientes', priority: 'P0' },
  { key: 'produtos', tableKey: 'products', label: 'Produtos', priority: 'P0' },
  { key: 'vendas', tableKey: 'sales', label: 'Vendas', priority: 'P0' },
  { key: 'ordens', tableKey: 'orders', label: 'Ordens de Serviço', priority: 'P0' },
  { key: 'financeiro', tableKey: 'finance', label: 'Financeiro', priority: 'P0' },
  { key: 'usados', tableKey: 'usados', label: 'Compra/estoque usados', priority: 'P1' },
  { key: 'usadosVendas', tableKey: 'usados_vendas', label: 'Venda de usados', priority: 'P1' },
  { key: 'usadosArquivos', tableKey: 'usados_arquivos', label: 'Anexos de usados', priority: 'P1' },
  { key: 'soldDevices', tableKey: 'sold_devices', label: 'Aparelhos vendidos', priority: 'P1' },
  { key: 'cobrancas', tableKey: 'cobrancas', label: 'Cobranças', priority: 'P1' },
  { key: 'devolucoes', tableKey: 'devolucoes', label: 'Devoluções', priority: 'P1' },
  { key: 'encomendas', tableKey: 'encomendas', label: 'Encomendas', priority: 'P1' },
  { key: 'recibos', tableKey: 'recibos', label: 'Recibos', priority: 'P2' },
  { key: 'pessoas', tableKey: 'pessoas', label: 'Pessoas usados', priority: 'P2' },
  { key: 'fornecedores', tableKey: 'fornecedores', label: 'Fornecedores', priority: 'P2' },
  { key: 'taxasPagamento', tableKey: 'taxas_pagamento', label: 'Taxas de pagamento', priority: 'P2' },
  { key: 'settings', tableKey: 'settings', label: 'Configurações/termos', priority: 'P1' },
  { key: 'codigos', tableKey: 'codigos', label: 'Códigos', priority: 'P2' },
];

const DIAGNOSTIC_TEXTS = {
  noStore: 'STORE_ID não carregado. O app pode abrir banco errado se continuar assim.',
  noPath: 'Caminho do banco SQLite atual não foi confirmado.',
  critical: 'Diagnóstico do banco marcou estado crítico. Verifique AppData/db antes de vender.',
  empty: 'Nenhum registro operacional encontrado nesta loja. Se já havia dados, confira se o STORE_ID mudou.',
  media: (label: string, saved: number, total: number) => `${label}: ${saved}/${total} arquivo(s) conferido(s). Faça backup ZIP e revise anexos.`,
  productPhotos: 'Fotos de produtos',
  productPhotosDetail: 'Salvas dentro do registro do produto no SQLite/backup.json.',
  productPhotosNone: 'Nenhum produto com foto cadastrada.',
  usedPhotos: 'Fotos de usados',
  usedPhotosDetail: 'Metadados em usados_arquivos e binarios locais conferidos no AppData/files.',
  usedPhotosNone: 'Nenhuma foto de usado cadastrada.',
  usedFiles: 'Anexos de usados',
  usedFilesDetail: 'Incluidos no backup ZIP em files/usados quando o binario local existe.',
  usedFilesNone: 'Nenhum anexo local de usado cadastrado.',
} as const;

function moduleStatus(count: number, priority: string): ModuleStatus {
  if (count > 0) return 'OK';
  return priority === 'P0' ? 'ATENCAO' : 'VAZIO';
}

function mediaStatus(total: number, saved: number): ModuleStatus {
  if (total === 0) return 'VAZIO';
  return saved >= total ? 'OK' : 'ATENCAO';
}

async function fileExists(path: string, mimeType: unknown): Promise<boolean> {
  try {
    const bytes = await readAttachment(path, typeof mimeType === 'string' ? mimeType : undefined);
    return !!bytes && bytes.length > 0;
  } catch {
    return false;
  }
}

export async function collectBackupDiagnostic(): Promise<BackupDiagnostic> {
  let info: PersistenceInfo | null = null;
  try {
    info = await getPersistenceInfo();
  } catch {
    info = null;
  }
  const tableCounts = info?.currentStoreDb?.tableCounts ?? {};
  const lists = new Map<string, unknown[]>();
  const modules: BackupModuleRow[] = [];
  for (const row of DIAGNOSTIC_MODULES) {
    const dbCount = tableCounts[row.tableKey] ?? 0;
    let listed = 0;
    try {
      const items = (await getRepositoryByTableKey(row.tableKey)?.listAsync()) ?? [];
      lists.set(row.tableKey, items);
      listed = items.length;
    } catch {
      listed = 0;
    }
    const count = Math.max(dbCount, listed);
    modules.push({ ...row, count, status: moduleStatus(count, row.priority) });
  }
  const products = (lists.get('products') ?? []) as Array<Record<string, unknown>>;
  const withPhoto = products.filter((p) => typeof p?.fotoDataUrl === 'string' && p.fotoDataUrl.startsWith('data:image/')).length;
  const attachments = (lists.get('usados_arquivos') ?? []) as Array<Record<string, unknown>>;
  const photoRows = attachments.filter((a) => a?.kind === 'photo');
  const localRows = localAttachmentRows(attachments);
  let localPhotosSaved = 0;
  let localSaved = 0;
  for (const row of localRows) {
    const ok = await fileExists(row.path, row.mimeType);
    if (ok) {
      localSaved += 1;
      if (row.kind === 'photo') localPhotosSaved += 1;
    }
  }
  const media: BackupMediaRow[] = [
    {
      key: 'produtosFotos',
      label: DIAGNOSTIC_TEXTS.productPhotos,
      total: products.length,
      saved: withPhoto,
      status: mediaStatus(products.length, withPhoto),
      detail: withPhoto > 0 ? DIAGNOSTIC_TEXTS.productPhotosDetail : DIAGNOSTIC_TEXTS.productPhotosNone,
    },
    {
      key: 'usadosFotos',
      label: DIAGNOSTIC_TEXTS.usedPhotos,
      total: photoRows.length,
      saved: localPhotosSaved,
      status: mediaStatus(photoRows.length, localPhotosSaved),
      detail: photoRows.length > 0 ? DIAGNOSTIC_TEXTS.usedPhotosDetail : DIAGNOSTIC_TEXTS.usedPhotosNone,
    },
    {
      key: 'usadosAnexos',
      label: DIAGNOSTIC_TEXTS.usedFiles,
      total: localRows.length,
      saved: localSaved,
      status: mediaStatus(localRows.length, localSaved),
      detail: localRows.length > 0 ? DIAGNOSTIC_TEXTS.usedFilesDetail : DIAGNOSTIC_TEXTS.usedFilesNone,
    },
  ];
  const totalRecords = modules.reduce((sum, m) => sum + m.count, 0);
  const storeId = getActiveStoreId() || info?.activeStoreId || '';
  const databasePath = info?.currentStoreDb?.resolvedPath ?? '';
  const databaseStatus = info?.dbStatus ?? 'unknown';
  const warnings: string[] = [];
  if (!storeId) warnings.push(DIAGNOSTIC_TEXTS.noStore);
  if (!databasePath) warnings.push(DIAGNOSTIC_TEXTS.noPath);
  if (databaseStatus === 'critical') warnings.push(DIAGNOSTIC_TEXTS.critical);
  if (totalRecords === 0) warnings.push(DIAGNOSTIC_TEXTS.empty);
  for (const row of media) if (row.status === 'ATENCAO') warnings.push(DIAGNOSTIC_TEXTS.media(row.label, row.saved, row.total));
  return {
    runtime: 'desktop',
    clientId: getClientId(),
    deviceId: getDeviceId(),
    storeId,
    databasePath,
    databaseStatus,
    totalRecords,
    modules,
    media,
    persistenceInfo: info,
    warnings,
  };
}

export function diagnosticClipboardText(d: BackupDiagnostic, currentClientId: string): string {
  const lines = [
    'Kestrova PDV — diagnóstico de persistência',
    'Modo: Desktop offline',
    `Banco: ${d.databaseStatus.toUpperCase()}`,
    `Registros: ${d.totalRecords}`,
    `STORE_ID: ${d.storeId || '—'}`,
    `CLIENT_ID: ${d.clientId || currentClientId || '—'}`,
    `Device ID: ${d.deviceId || '—'}`,
    `Banco atual: ${d.databasePath || '—'}`,
    `Avisos: ${d.warnings.length > 0 ? d.warnings.join(' | ') : 'sem avisos'}`,
    '',
    'Módulos:',
    ...d.modules.map((m) => `${m.label}: ${m.count} (${m.status})`),
    '',
    'Fotos e anexos:',
    ...d.media.map((m) => `${m.label}: ${m.saved}/${m.total} (${m.status}) - ${m.detail}`),
  ];
  return lines.join('\n');
}

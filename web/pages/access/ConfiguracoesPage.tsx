// The store's settings in three tabs: the company profile printed documents
// carry, the counter's printing choices and the system tab. The page owns no
// data: every value is read from, and written through, its owner.
//
// Easy to get wrong:
// - the company form must not be overwritten by a refresh while it holds an
//   unsaved edit, and `logo_url` (no input) is saved back unchanged;
// - the deletion code is only ever written through `setDeletionCode` (the
//   same hash the deletion prompts verify) and never shown back.
import { errorText } from '../../platform';
import { Suspense, lazy, useCallback, useEffect, useRef, useState, type ChangeEvent } from 'react';
import { Link, useLocation } from 'react-router';
import {
  Guard,
  canManageUsers,
  getClientId,
  getCurrentSession,
  hasFullAccess,
  isAdmin,
  removeCompany,
  saveCompany,
  useCompany,
  type Company,
  type CompanyFields,
  COMPANY_OPTIONAL_FIELDS,
} from '../../access';
import { hasDeletionCode, setDeletionCode } from '../../access/deletionCode';
import { downloadBackup } from '../../backup';
import { EVENTS } from '../../events';
import { readScopedJson, writeScopedJson } from '../../data';
import {
  clearDiagLogs,
  getPersistenceInfo,
  isDiagnosticsEnabled,
  logger,
  setDiagnosticsEnabled,
  type PersistenceInfo,
} from '../../diagnostics';
import {
  getPrintProfile,
  getThermalPrintSettings,
  savePrintProfile,
  saveThermalPrintSettings,
  PAPER_SIZE_KEY,
  type ThermalPrintSettings,
} from '../../printing';
import { LOW_END_SUGGESTED_KEY, isLowEndMode, isLowEndSuggested, setLowEndMode } from '../../ui/theme';
import { useLatestLoad } from '../../ui/useLatestLoad';
import {
  SOUND_PRESETS,
  areSoundsEnabled,
  getSoundPreset,
  getSoundVolume,
  playSound,
  setSoundPreset,
  setSoundVolume,
  setSoundsEnabled,
  showToast,
} from '../../ui';
import { SettingsDiagnosticsPanel } from '../diagnostics/SettingsDiagnosticsPanel';
import { clearStoreData, removeOrphanData, removeTestData, removedTotal, type CleanupResult } from './store-cleanup';
import { contactError, pluralCount } from '../../format';

const PrinterSettings = lazy(() => import('../../printing/PrinterSettings'));

export type PaperSize = '80mm' | '58mm';
type TabKey = 'empresa' | 'impressao' | 'sistema';

export const CONFIG_TABS: ReadonlyArray<{ key: TabKey; label: string }> = [
  { key: 'empresa', label: '🏢 Empresa' },
  { key: 'impressao', label: '🖨️ Impressão' },
  { key: 'sistema', label: '🛠️ Sistema' },
];

export const CONFIG_TEXTS = {
  title: '⚙️ Configurações',
  subtitle: 'Gerencie preferências do sistema',
  tabsLabel: 'Seções de configurações',
  companyCard: '🏢 Dados da Empresa (para impressões)',
  companyHint: 'Esses dados aparecem automaticamente nos comprovantes, recibos e ordens impressas.',
  companyReason: 'Apenas administradores podem editar os dados da empresa',
  companyLoadError: 'Erro ao carregar empresa: ',
  save: '💾 Salvar Empresa',
  saving: '⏳ Salvando...',
  refresh: '🔄 Atualizar',
  remove: '🗑️ Remover',
  nameRequired: 'Nome fantasia é obrigatório.',
  saved: 'Dados da empresa salvos com sucesso!',
  saveFailed: 'Erro ao salvar empresa',
  refreshed: 'Dados atualizados.',
  removeConfirm: 'Remover cadastro da empresa? Isso impacta cabeçalho das impressões.',
  removed: 'Cadastro da empresa removido.',
  removeFailed: 'Erro ao remover empresa',
  showAdvanced: 'Mostrar opções avançadas',
  hideAdvanced: 'Ocultar opções avançadas',
  printCard: '🖨️ Impressão',
  printHeader: 'Configuração simples de balcão',
  printHint:
    'Detecte a impressora, escolha a padrão e defina o papel térmico. Sem testes, prévias ou opções avançadas poluindo a tela.',
  printBadge: 'P10O • Limpo',
  printerTitle: 'Impressora padrão',
  printerHint: 'Detecte as impressoras do sistema e selecione a térmica usada no balcão.',
  printerLoading: 'Abrindo detecção de impressoras…',
  paperTitle: 'Tamanho do papel',
  paperHint: 'Escolha a bobina térmica usada na loja. Esta escolha sincroniza o motor térmico e o perfil ESC/POS.',
  paperCurrent: 'Papel atual: ',
  paperChanged: (size: PaperSize) => `Tamanho de papel alterado para ${size}`,
  finishing: 'Acabamento e modo silencioso',
  thermalFailedLog: '[Configurações] Falha ao salvar impressão térmica:',
  thermalFailed: 'Não foi possível salvar a configuração de impressão.',
  clientCard: '🏢 Cliente',
  notConfigured: 'Não configurado',
  usersCard: '👥 Usuários',
  usersHint: 'Gerencie usuários e permissões do sistema',
  usersButton: 'Gerenciar Usuários',
  usersReason: 'Apenas administradores podem gerenciar usuários',
  codeCard: '🔐 Senha de exclusão',
  codeSet: 'Esta loja tem uma senha de exclusão definida.',
  codeUnset: 'Esta loja ainda não tem senha de exclusão: exclusões protegidas ficam bloqueadas.',
  codeNew: 'Nova senha (4 dígitos)',
  codeRepeat: 'Repita a nova senha',
  codeSave: 'Salvar senha de exclusão',
  codeMismatch: 'As duas senhas digitadas são diferentes.',
  codeSaved: 'Senha de exclusão salva.',
  codeReason: 'Apenas administradores podem definir a senha de exclusão.',
  backupCard: '💾 Backup e Restauração',
  backupHint: 'Exporte ou restaure todos os dados do sistema',
  backupExport: '💾 Exportar Backup',
  backupOk: 'Backup exportado com sucesso!',
  backupFailed: 'Erro ao exportar backup',
  backupGo: '📥 Ir para Backup/Restore',
  prefsCard: 'Preferências',
  soundRow: 'Som do sistema',
  soundDescription: 'Toca sons reforçados em abertura, cliques de operação, troca de tela e notificações.',
  soundToast: (on: boolean) => `Sons do sistema ${on ? 'ativados' : 'desativados'}.`,
  volume: 'Volume',
  volumeLabel: 'Volume dos sons do sistema',
  preset: 'Tipo de som',
  presetLabel: 'Tipo de som do sistema',
  testSound: 'Testar som forte',
  perfCard: '⚡ Desempenho',
  lowEndBannerTitle: 'Hardware limitado detectado.',
  lowEndBannerText: 'Ative o Modo PC Lento para melhorar a estabilidade.',
  lowEndNow: 'Ativar agora',
  lowEndIgnore: 'Ignorar',
  lowEndRow: '🐢 Modo PC Lento',
  lowEndDescription:
    'Recomendado para computadores com hardware limitado (Celeron, Atom, Pentium, ≤ 4 GB RAM). Remove animações, sombras e efeitos visuais pesados.',
  diagRow: '🧰 Diagnóstico (suporte)',
  clearDiag: 'Limpar logs de diagnóstico',
  showPersistence: 'Carregar diagnóstico de persistência',
  hidePersistence: 'Ocultar diagnóstico de persistência',
  infoCard: 'ℹ️ Sistema',
  cleanupCard: '🧹 Limpeza de Dados',
  cleanupHint: 'Remova dados restantes ou limpe todos os dados do store atual',
  cleanupNote: '⚠️ Atenção: Limpar dados remove permanentemente. Faça backup antes!',
  active: 'ATIVO',
} as const;

const COMPANY_FIELDS = ['nome_fantasia', ...COMPANY_OPTIONAL_FIELDS] as const;
type CompanyForm = Record<(typeof COMPANY_FIELDS)[number], string>;

const EMPTY_FORM: CompanyForm = Object.fromEntries(COMPANY_FIELDS.map((f) => [f, ''])) as CompanyForm;

const FORM_INPUTS: ReadonlyArray<{
  field: Exclude<keyof CompanyForm, 'logo_url' | 'mensagem_rodape'>;
  label: string;
  placeholder: string;
  inputMode?: 'numeric' | 'tel';
  wide?: boolean;
}> = [
  { field: 'nome_fantasia', label: 'Nome Fantasia *', placeholder: 'Ex: Kestrova' },
  { field: 'razao_social', label: 'Razão Social', placeholder: 'Ex: Kestrova Comércio de Eletrônicos Ltda' },
  { field: 'cnpj', label: 'CNPJ', placeholder: '00.000.000/0000-00', inputMode: 'numeric' },
  { field: 'telefone', label: 'Telefone', placeholder: '(11) 99999-9999', inputMode: 'tel' },
  { field: 'endereco', label: 'Endereço', placeholder: 'Rua, número, bairro', wide: true },
  { field: 'cidade', label: 'Cidade', placeholder: 'Ex: São Paulo' },
  { field: 'estado', label: 'Estado', placeholder: 'SP' },
  { field: 'cep', label: 'CEP', placeholder: '00000-000', inputMode: 'numeric' },
];

/** "A4"/"80mm" (any case) and "80" read as 80mm, "58mm"/"58" as 58mm, anything else as 80mm. */
export function normalizePaperSize(value: unknown): PaperSize {
  const text = typeof value === 'string' ? value.trim().toLowerCase() : typeof value === 'number' ? String(value) : '';
  if (text === '58mm' || text === '58') return '58mm';
  return '80mm';
}

/** Reads the paper size and writes back a stored value that normalises differently. */
export function readPaperSize(): PaperSize {
  const stored = readScopedJson<unknown>(PAPER_SIZE_KEY, null);
  const size = normalizePaperSize(stored.data);
  if (stored.data !== size) writeScopedJson(PAPER_SIZE_KEY, size);
  return size;
}

function versionMark(company: Company | null): string {
  if (!company) return '';
  const c = company as Record<string, unknown>;
  return String(c.updated_at || c.created_at || c.id || '');
}

function toForm(company: Company | null): CompanyForm {
  const c = (company ?? {}) as Record<string, unknown>;
  return Object.fromEntries(
    COMPANY_FIELDS.map((f) => [f, typeof c[f] === 'string' ? (c[f] as string) : c[f] == null ? '' : String(c[f])]),
  ) as CompanyForm;
}

function readFlag(key: string): boolean {
  try {
    return readScopedJson<unknown>(key, null).data === 'true';
  } catch {
    return false;
  }
}

export const ADMIN_MODE_KEY = 'admin_mode';

// One door for the page's reloads, so a test can see whether one was asked for.
export const pageReload = { reload: (): void => window.location.reload() };

/** Maintenance mode: only for administrators, switched on by visiting with ?admin=1. */
export function isMaintenanceMode(search: string): boolean {
  try {
    if (getCurrentSession()?.role !== 'admin') {
      localStorage.removeItem(ADMIN_MODE_KEY);
      return false;
    }
    if (new URLSearchParams(search).get('admin') === '1') {
      localStorage.setItem(ADMIN_MODE_KEY, '1');
      return true;
    }
    return localStorage.getItem(ADMIN_MODE_KEY) === '1';
  } catch {
    return false;
  }
}

interface CleanupAction {
  label: string;
  busy: string;
  confirm: string;
  op: () => Promise<CleanupResult>;
  done: (n: number) => string;
  nothing: string | null;
  failed: (error: string) => string;
  thrown: string;
}

export const CLEANUP_ACTIONS: readonly CleanupAction[] = [
  {
    label: '🗑️ Limpar TODOS os Dados do Store',
    busy: '⏳ Limpando...',
    confirm: 'Tem certeza que deseja remover TODOS os dados do store atual? Esta ação não pode ser desfeita!',
    op: () => clearStoreData(),
    done: (n) => `✅ ${pluralCount(n, 'item removido', 'itens removidos')} com sucesso!`,
    nothing: null,
    failed: (e) => `❌ Erro ao limpar dados: ${e}`,
    thrown: 'Erro ao limpar dados',
  },
  {
    label: '🧹 Remover Dados Órfãos',
    busy: '⏳ Removendo...',
    confirm: 'Remover apenas dados órfãos (que não pertencem ao store atual)?',
    op: () => removeOrphanData(),
    done: (n) => `✅ ${pluralCount(n, 'item órfão removido', 'itens órfãos removidos')}!`,
    nothing: '✅ Nenhum dado órfão encontrado',
    failed: (e) => `❌ Erro: ${e}`,
    thrown: 'Erro ao remover dados órfãos',
  },
  {
    label: '🧪 Remover Dados [TESTE_E2E] / [TESTE_PERSIST]',
    busy: '⏳ Removendo...',
    confirm:
      'Remover todos os dados marcados com [TESTE_E2E] ou [TESTE_PERSIST] (movimentações, vendas, clientes, etc.)?',
    op: () => removeTestData(),
    done: (n) => `✅ ${pluralCount(n, 'item de teste removido', 'itens de teste removidos')}!`,
    nothing: '✅ Nenhum dado de teste encontrado',
    failed: (e) => `❌ Erro: ${e}`,
    thrown: 'Erro ao remover dados de teste',
  },
];

function CleanupCard() {
  const [running, setRunning] = useState<number | null>(null);
  const start = async (index: number) => {
    const a = CLEANUP_ACTIONS[index];
    if (!window.confirm(a.confirm)) return;
    setRunning(index);
    try {
      const result = await a.op();
      const n = removedTotal(result);
      if (!result.success) {
        showToast(a.failed(result.error ?? 'Erro desconhecido'), 'error');
      } else if (n === 0 && a.nothing) {
        showToast(a.nothing, 'success');
      } else {
        showToast(a.done(n), 'success');
        // A full clear reloads on any success; the others only when they removed something.
        setTimeout(() => pageReload.reload(), 1000);
      }
    } catch {
      showToast(a.thrown, 'error');
    } finally {
      setRunning(null);
    }
  };
  return (
    <div className="config-card">
      <h2>{CONFIG_TEXTS.cleanupCard}</h2>
      <p className="config-hint">{CONFIG_TEXTS.cleanupHint}</p>
      <div className="config-actions">
        {CLEANUP_ACTIONS.map((a, i) => (
          <button
            key={a.label}
            type="button"
            className={i === 0 ? 'btn-danger' : undefined}
            disabled={running !== null}
            onClick={() => void start(i)}
          >
            {running === i ? a.busy : a.label}
          </button>
        ))}
      </div>
      <p className="config-hint">{CONFIG_TEXTS.cleanupNote}</p>
    </div>
  );
}

function Switch({ on, label, onToggle }: { on: boolean; label: string; onToggle: () => void }) {
  return (
    <button type="button" role="switch" aria-checked={on} aria-label={label} className="config-switch" onClick={onToggle}>
      <span className="config-switch-knob" />
    </button>
  );
}

export function ConfiguracoesPage() {
  const { company, error: companyError, refresh: refreshCompany } = useCompany();
  const [tab, setTab] = useState<TabKey>('empresa');
  const [message, setMessage] = useState('');
  const [form, setForm] = useState<CompanyForm>(EMPTY_FORM);
  const dirty = useRef(false);
  const lastMark = useRef<string | null>(null);
  const [saving, setSaving] = useState(false);
  const [advanced, setAdvanced] = useState(false);
  const [paper, setPaper] = useState<PaperSize>('80mm');
  const [thermal, setThermal] = useState<ThermalPrintSettings>(() => getThermalPrintSettings());
  const [compact, setCompact] = useState(false);
  const [adjustable, setAdjustable] = useState(false);
  const [printerOpen, setPrinterOpen] = useState(false);

  const reloadLocal = useCallback(() => {
    setPaper(readPaperSize());
    try {
      localStorage.removeItem('kestrova-print-scale');
      localStorage.removeItem('kestrova-tema');
    } catch {
      // storage failures in local reads are ignored
    }
    document.documentElement.setAttribute('data-theme', 'dark');
    setCompact(readFlag('kestrova-compacto'));
    setAdjustable(readFlag('kestrova-ajustavel'));
    setThermal(getThermalPrintSettings());
  }, []);

  // Refresh: coalesced change events, visibility and one late pass after
  // opening. The company provider drops a load that a newer one overtook.
  useLatestLoad(
    async () => {
      reloadLocal();
      await refreshCompany();
    },
    () => undefined,
    ['kestrova:sqlite-ready', 'kestrova:store-changed'],
    { debounceMs: 120, settleMs: 280 },
  );

  useEffect(() => {
    const mark = versionMark(company);
    if (mark === lastMark.current || dirty.current) return;
    lastMark.current = mark;
    setForm(toForm(company));
  }, [company]);

  const edit = (field: keyof CompanyForm) => (e: ChangeEvent<HTMLInputElement | HTMLTextAreaElement>) => {
    dirty.current = true;
    const value = e.target.value;
    setForm((f) => ({ ...f, [field]: value }));
  };

  const onSave = async () => {
    if (form.nome_fantasia.trim() === '') {
      showToast(CONFIG_TEXTS.nameRequired, 'warning');
      return;
    }
    const invalido = contactError({ cnpj: form.cnpj, telefone: form.telefone, cep: form.cep });
    if (invalido) {
      showToast(invalido, 'error');
      return;
    }
    setSaving(true);
    try {
      const fields: CompanyFields = {};
      for (const f of COMPANY_FIELDS) if (form[f] !== '') fields[f] = form[f];
      const result = await saveCompany(fields);
      if (result.success) {
        dirty.current = false;
        lastMark.current = null;
        showToast(CONFIG_TEXTS.saved, 'success');
        await refreshCompany();
      } else {
        showToast(result.error || CONFIG_TEXTS.saveFailed, 'error');
      }
    } catch (err) {
      showToast(errorText(err, CONFIG_TEXTS.saveFailed), 'error');
    } finally {
      setSaving(false);
    }
  };

  const onRefresh = async () => {
    await refreshCompany();
    showToast(CONFIG_TEXTS.refreshed, 'info');
  };

  const onRemove = async () => {
    if (!window.confirm(CONFIG_TEXTS.removeConfirm)) return;
    setSaving(true);
    try {
      const result = await removeCompany();
      if (result.success) {
        showToast(CONFIG_TEXTS.removed, 'success');
        dirty.current = false;
        await refreshCompany();
        setForm(EMPTY_FORM);
      } else {
        showToast(result.error || CONFIG_TEXTS.removeFailed, 'error');
      }
    } catch (err) {
      showToast(errorText(err, CONFIG_TEXTS.removeFailed), 'error');
    } finally {
      setSaving(false);
    }
  };

  const messageTimer = useRef<ReturnType<typeof setTimeout> | undefined>(undefined);
  useEffect(() => () => clearTimeout(messageTimer.current), []);

  const saveThermal = (next: ThermalPrintSettings) => {
    saveThermalPrintSettings(next).catch((err) => {
      logger.error(CONFIG_TEXTS.thermalFailedLog, err);
      showToast(CONFIG_TEXTS.thermalFailed, 'error');
    });
  };

  const choosePaper = (size: PaperSize) => {
    setPaper(size);
    writeScopedJson(PAPER_SIZE_KEY, size);
    savePrintProfile({ ...getPrintProfile(), preset: size });
    const next: ThermalPrintSettings = { ...getThermalPrintSettings(), paperWidth: size === '58mm' ? '58' : '80' };
    setThermal(next);
    saveThermal(next);
    setMessage(CONFIG_TEXTS.paperChanged(size));
    clearTimeout(messageTimer.current);
    messageTimer.current = setTimeout(() => setMessage(''), 3000);
  };

  const changeThermal = (patch: Partial<ThermalPrintSettings>) => {
    const next = { ...thermal, ...patch };
    setThermal(next);
    saveThermal(next);
  };

  const numberField = (key: 'columns80mm' | 'columns58mm' | 'finalFeedLines', fallback: number) => (e: ChangeEvent<HTMLInputElement>) => {
    const n = Number.parseInt(e.target.value, 10);
    changeThermal({ [key]: Number.isFinite(n) ? n : fallback } as Partial<ThermalPrintSettings>);
  };

  const messageOk = /sucesso|ativado|alterado|removida|desativado/.test(message);

  return (
    <div className="config-page">
      <header className="config-header">
        <h1>{CONFIG_TEXTS.title}</h1>
        <p>{CONFIG_TEXTS.subtitle}</p>
      </header>
      {message && (
        <div className={`mensagem ${messageOk ? 'sucesso' : 'erro'}`} role="alert">
          {message}
        </div>
      )}
      <div className="config-tabs" role="tablist" aria-label={CONFIG_TEXTS.tabsLabel}>
        {CONFIG_TABS.map((t) => (
          <button
            key={t.key}
            type="button"
            role="tab"
            id={`config-tab-${t.key}`}
            aria-controls={`config-panel-${t.key}`}
            aria-selected={tab === t.key}
            className={tab === t.key ? 'config-tab active' : 'config-tab'}
            onClick={() => setTab(t.key)}
          >
            {t.label}
          </button>
        ))}
      </div>

      {tab === 'empresa' && (
        <section role="tabpanel" id="config-panel-empresa" aria-labelledby="config-tab-empresa" className="config-panel">
          <div className="config-card">
            <h2>{CONFIG_TEXTS.companyCard}</h2>
            <p className="config-hint">{CONFIG_TEXTS.companyHint}</p>
            {companyError && <p className="config-error">{CONFIG_TEXTS.companyLoadError + companyError}</p>}
            <Guard allowed={isAdmin()} mode="disable" reason={CONFIG_TEXTS.companyReason}>
              <form
                className="config-form"
                noValidate
                onSubmit={(e) => {
                  e.preventDefault();
                  void onSave();
                }}
              >
                {FORM_INPUTS.map((i) => (
                  <label key={i.field} className={i.wide ? 'config-field wide' : 'config-field'}>
                    <span>{i.label}</span>
                    <input
                      name={i.field}
                      value={form[i.field]}
                      placeholder={i.placeholder}
                      inputMode={i.inputMode}
                      type={i.inputMode === 'tel' ? 'tel' : 'text'}
                      required={i.field === 'nome_fantasia'}
                      disabled={saving}
                      onChange={edit(i.field)}
                    />
                  </label>
                ))}
                <button type="button" className="config-link" disabled={saving} onClick={() => setAdvanced((a) => !a)}>
                  {advanced ? CONFIG_TEXTS.hideAdvanced : CONFIG_TEXTS.showAdvanced}
                </button>
                {advanced && (
                  <label className="config-field wide">
                    <span>Mensagem do Rodapé (opcional)</span>
                    <textarea
                      name="mensagem_rodape"
                      rows={3}
                      value={form.mensagem_rodape}
                      placeholder="Ex: Obrigado pela preferência!"
                      disabled={saving}
                      onChange={edit('mensagem_rodape')}
                    />
                  </label>
                )}
                <div className="config-actions">
                  <button type="submit" className="btn-primary" disabled={saving}>
                    {saving ? CONFIG_TEXTS.saving : CONFIG_TEXTS.save}
                  </button>
                  <button type="button" disabled={saving} onClick={() => void onRefresh()}>
                    {CONFIG_TEXTS.refresh}
                  </button>
                  <button type="button" className="btn-danger" disabled={saving} onClick={() => void onRemove()}>
                    {CONFIG_TEXTS.remove}
                  </button>
                </div>
              </form>
            </Guard>
          </div>
        </section>
      )}

      {tab === 'impressao' && (
        <section role="tabpanel" id="config-panel-impressao" aria-labelledby="config-tab-impressao" className="config-panel">
          <div className="config-card">
            <h2>{CONFIG_TEXTS.printCard}</h2>
            <div className="config-print-head">
              <strong>{CONFIG_TEXTS.printHeader}</strong>
              <span className="config-badge">{CONFIG_TEXTS.printBadge}</span>
            </div>
            <p className="config-hint">{CONFIG_TEXTS.printHint}</p>
            <h3>{CONFIG_TEXTS.printerTitle}</h3>
            <p className="config-hint">{CONFIG_TEXTS.printerHint}</p>
            <Suspense fallback={<p className="config-hint">{CONFIG_TEXTS.printerLoading}</p>}>
              <PrinterSettings />
            </Suspense>
            <h3>{CONFIG_TEXTS.paperTitle}</h3>
            <p className="config-hint">{CONFIG_TEXTS.paperHint}</p>
            <div className="config-paper">
              {(['80', '58'] as const).map((w) => {
                const size: PaperSize = w === '58' ? '58mm' : '80mm';
                const chosen = paper === size;
                return (
                  <button
                    key={w}
                    type="button"
                    aria-pressed={chosen}
                    className={chosen ? 'config-paper-option chosen' : 'config-paper-option'}
                    onClick={() => choosePaper(size)}
                  >
                    <span aria-hidden="true">🧾</span> <strong>{w}</strong>
                    <small>{`Bobina térmica ${w}mm`}</small>
                    {chosen && <span className="config-check">✓</span>}
                  </button>
                );
              })}
            </div>
            <p>
              {CONFIG_TEXTS.paperCurrent}
              <strong>{paper}</strong>
            </p>
            <details className="config-finishing" open={printerOpen} onToggle={(e) => setPrinterOpen(e.currentTarget.open)}>
              <summary>{CONFIG_TEXTS.finishing}</summary>
              <div className="config-switch-row">
                <div>
                  <strong>Impressão silenciosa</strong>
                  <small>Envia direto para a impressora configurada, sem abrir diálogo.</small>
                </div>
                <Switch
                  on={thermal.silentPrinting}
                  label="Impressão silenciosa"
                  onToggle={() => changeThermal({ silentPrinting: !thermal.silentPrinting })}
                />
              </div>
              <div className="config-switch-row">
                <div>
                  <strong>Corte automático</strong>
                  <small>Ativa o corte parcial quando o modelo da impressora oferecer suporte.</small>
                </div>
                <Switch on={thermal.autoCut} label="Corte automático" onToggle={() => changeThermal({ autoCut: !thermal.autoCut })} />
              </div>
              <label className="config-field">
                <span>Colunas 80mm</span>
                <input type="number" min={40} max={64} value={thermal.columns80mm} onChange={numberField('columns80mm', 48)} />
              </label>
              <label className="config-field">
                <span>Colunas 58mm</span>
                <input type="number" min={24} max={42} value={thermal.columns58mm} onChange={numberField('columns58mm', 32)} />
              </label>
              <label className="config-field">
                <span>Avanço final</span>
                <input type="number" min={5} max={12} value={thermal.finalFeedLines} onChange={numberField('finalFeedLines', 6)} />
              </label>
            </details>
          </div>
        </section>
      )}

      {tab === 'sistema' && (
        <section role="tabpanel" id="config-panel-sistema" aria-labelledby="config-tab-sistema" className="config-panel">
          <SystemTab paper={paper} compact={compact} adjustable={adjustable} />
        </section>
      )}
    </div>
  );
}

function SystemTab({ paper, compact, adjustable }: { paper: PaperSize; compact: boolean; adjustable: boolean }) {
  const clientId = (() => {
    try {
      return getClientId() || '';
    } catch {
      return '';
    }
  })();
  const [sounds, setSounds] = useState(() => ({ enabled: areSoundsEnabled(), volume: getSoundVolume(), preset: getSoundPreset() }));
  const [lowEnd, setLowEnd] = useState(() => isLowEndMode());
  const [suggested, setSuggested] = useState(() => isLowEndSuggested());
  const [diag, setDiag] = useState(() => isDiagnosticsEnabled());
  const [persistenceOpen, setPersistenceOpen] = useState(false);
  const [persistence, setPersistence] = useState<PersistenceInfo | null | 'loading'>(null);
  const loadPersistence = useCallback(async () => {
    setPersistence('loading');
    try {
      setPersistence(await getPersistenceInfo());
    } catch {
      setPersistence(null);
    }
  }, []);

  useEffect(() => {
    const onSounds = (e: Event) => {
      const d = (e as CustomEvent).detail as Partial<typeof sounds> | undefined;
      setSounds({
        enabled: typeof d?.enabled === 'boolean' ? d.enabled : areSoundsEnabled(),
        volume: typeof d?.volume === 'number' ? d.volume : getSoundVolume(),
        preset: (d?.preset as typeof sounds.preset) ?? getSoundPreset(),
      });
    };
    const onLowEnd = () => {
      setLowEnd(isLowEndMode());
      setSuggested(isLowEndSuggested());
    };
    window.addEventListener(EVENTS.UI_SOUNDS_CHANGED, onSounds);
    window.addEventListener(EVENTS.LOW_END_MODE_CHANGED, onLowEnd);
    window.addEventListener('storage', onLowEnd);
    return () => {
      window.removeEventListener(EVENTS.UI_SOUNDS_CHANGED, onSounds);
      window.removeEventListener(EVENTS.LOW_END_MODE_CHANGED, onLowEnd);
      window.removeEventListener('storage', onLowEnd);
    };
  }, []);

  const toggleSounds = () => {
    const on = !sounds.enabled;
    setSoundsEnabled(on);
    setSounds((s) => ({ ...s, enabled: on }));
    showToast(CONFIG_TEXTS.soundToast(on), on ? 'success' : 'info');
    if (on) playSound('success');
  };
  const turnOn = () => {
    if (!sounds.enabled) setSoundsEnabled(true);
  };
  const dropSuggestion = () => {
    try {
      sessionStorage.removeItem(LOW_END_SUGGESTED_KEY);
    } catch {
      // ignored
    }
    setSuggested(false);
  };
  const { search } = useLocation();
  const maintenance = isMaintenanceMode(search);
  const presetLabel = SOUND_PRESETS.find((p) => p.value === sounds.preset)?.label ?? 'Suave';

  return (
    <>
      <div className="config-card">
        <h2>{CONFIG_TEXTS.clientCard}</h2>
        <p>
          CLIENT_ID: <code>{clientId || CONFIG_TEXTS.notConfigured}</code>
        </p>
        <p>
          Status:{' '}
          {clientId ? (
            <span className="config-ok">✅ Configurado</span>
          ) : (
            <span className="config-bad">❌ Não configurado</span>
          )}
        </p>
        {!clientId && (
          <Link to="/setup" className="btn-primary">
            Configurar CLIENT_ID
          </Link>
        )}
      </div>

      <div className="config-card">
        <h2>{CONFIG_TEXTS.usersCard}</h2>
        <p className="config-hint">{CONFIG_TEXTS.usersHint}</p>
        <Guard allowed={canManageUsers()} mode="disable" reason={CONFIG_TEXTS.usersReason}>
          <Link to="/usuarios" className="btn-primary">
            {CONFIG_TEXTS.usersButton}
          </Link>
        </Guard>
      </div>

      <Guard allowed={hasFullAccess()} mode="disable" reason={CONFIG_TEXTS.codeReason}>
        <DeletionCodeCard />
      </Guard>

      <div className="config-card">
        <h2>{CONFIG_TEXTS.backupCard}</h2>
        <p className="config-hint">{CONFIG_TEXTS.backupHint}</p>
        <div className="config-actions">
          <button
            type="button"
            className="btn-primary"
            onClick={async () => {
              let ok = false;
              try {
                ok = await downloadBackup();
              } catch {
                ok = false;
              }
              showToast(ok ? CONFIG_TEXTS.backupOk : CONFIG_TEXTS.backupFailed, ok ? 'success' : 'error');
            }}
          >
            {CONFIG_TEXTS.backupExport}
          </button>
          <Link to="/backup">{CONFIG_TEXTS.backupGo}</Link>
        </div>
      </div>

      {maintenance && <CleanupCard />}

      <div className="config-card">
        <h2>{CONFIG_TEXTS.prefsCard}</h2>
        <div className="config-switch-row" onClick={toggleSounds}>
          <div>
            <strong>
              {CONFIG_TEXTS.soundRow} {sounds.enabled && <span className="config-badge">{CONFIG_TEXTS.active}</span>}
            </strong>
            <small>{CONFIG_TEXTS.soundDescription}</small>
          </div>
          <span onClick={(e) => e.stopPropagation()}>
            <Switch on={sounds.enabled} label={CONFIG_TEXTS.soundRow} onToggle={toggleSounds} />
          </span>
        </div>
        <label className="config-field">
          <span>
            {CONFIG_TEXTS.volume}: {sounds.volume}% <small>ganho reforçado</small>
          </span>
          <input
            type="range"
            min={0}
            max={100}
            step={5}
            aria-label={CONFIG_TEXTS.volumeLabel}
            value={sounds.volume}
            onChange={(e) => {
              const v = Number(e.target.value);
              turnOn();
              setSoundVolume(v);
              setSounds((s) => ({ ...s, enabled: true, volume: v }));
            }}
            onPointerUp={() => playSound('success')}
            onKeyUp={(e) => {
              if (['ArrowLeft', 'ArrowRight', 'Home', 'End'].includes(e.key)) playSound('success');
            }}
          />
        </label>
        <label className="config-field">
          <span>{CONFIG_TEXTS.preset}</span>
          <select
            aria-label={CONFIG_TEXTS.presetLabel}
            value={sounds.preset}
            onChange={(e) => {
              turnOn();
              setSoundPreset(e.target.value);
              setSounds((s) => ({ ...s, enabled: true, preset: getSoundPreset() }));
              playSound('success');
            }}
          >
            {SOUND_PRESETS.map((p) => (
              <option key={p.value} value={p.value}>
                {p.label}
              </option>
            ))}
          </select>
        </label>
        <button
          type="button"
          onClick={() => {
            turnOn();
            setSounds((s) => ({ ...s, enabled: true }));
            playSound('success');
            setTimeout(() => playSound('notification'), 180);
          }}
        >
          {CONFIG_TEXTS.testSound}
        </button>
      </div>

      <div className="config-card">
        <h2>{CONFIG_TEXTS.perfCard}</h2>
        {suggested && !lowEnd && (
          <div className="config-banner">
            <span aria-hidden="true">🐢</span>
            <div>
              <strong>{CONFIG_TEXTS.lowEndBannerTitle}</strong> {CONFIG_TEXTS.lowEndBannerText}
            </div>
            <button
              type="button"
              onClick={() => {
                setLowEndMode(true);
                setLowEnd(true);
                dropSuggestion();
              }}
            >
              {CONFIG_TEXTS.lowEndNow}
            </button>
            <button
              type="button"
              onClick={() => {
                dropSuggestion();
                pageReload.reload();
              }}
            >
              {CONFIG_TEXTS.lowEndIgnore}
            </button>
          </div>
        )}
        <div className="config-switch-row">
          <div>
            <strong>
              {CONFIG_TEXTS.lowEndRow} {lowEnd && <span className="config-badge">{CONFIG_TEXTS.active}</span>}
            </strong>
            <small>{CONFIG_TEXTS.lowEndDescription}</small>
          </div>
          <Switch
            on={lowEnd}
            label={CONFIG_TEXTS.lowEndRow}
            onToggle={() => {
              setLowEndMode(!lowEnd);
              setLowEnd(!lowEnd);
              dropSuggestion();
            }}
          />
        </div>
        <div className="config-switch-row">
          <div>
            <strong>
              {CONFIG_TEXTS.diagRow} {diag && <span className="config-badge">{CONFIG_TEXTS.active}</span>}
            </strong>
            <small>
              Quando ativado, o sistema registra mais informações para o Pacote de Suporte (inclui <code>diag-log.json</code> e
              long tasks). Use só quando precisar.
            </small>
          </div>
          <Switch
            on={diag}
            label={CONFIG_TEXTS.diagRow}
            onToggle={() => {
              setDiagnosticsEnabled(!diag);
              setDiag(!diag);
            }}
          />
        </div>
        {diag && (
          <div className="config-actions">
          <button
            type="button"
            onClick={() => {
              const open = !persistenceOpen;
              setPersistenceOpen(open);
              if (open) void loadPersistence();
            }}
          >
            {persistenceOpen ? CONFIG_TEXTS.hidePersistence : CONFIG_TEXTS.showPersistence}
          </button>
          <button
            type="button"
            onClick={() => {
              try {
                clearDiagLogs();
              } catch {
                // errors ignored: the reload shows what is left
              }
              pageReload.reload();
            }}
          >
            {CONFIG_TEXTS.clearDiag}
          </button>
          </div>
        )}
      </div>

      <SettingsDiagnosticsPanel />

      <div className="config-card">
        <h2>{CONFIG_TEXTS.infoCard}</h2>
        <dl className="config-info">
          <dt>Versão:</dt>
          <dd>1.0.0</dd>
          <dt>Armazenamento:</dt>
          <dd>SQLite local (Desktop / AppData)</dd>
          {diag && persistenceOpen && <PersistenceRows info={persistence} />}
          <dt>Atualização:</dt>
          <dd>Instalador novo ou pacote offline</dd>
          <dt>Tamanho do Papel:</dt>
          <dd>{paper === '58mm' ? '58' : '80'}</dd>
          <dt>Tema Atual:</dt>
          <dd />
          <dt>Modo Compacto:</dt>
          <dd>{compact ? '📐 Ativado' : '📏 Desativado'}</dd>
          <dt>Modo Ajustável:</dt>
          <dd>{adjustable ? '📋 Ativado' : '📑 Desativado'}</dd>
          <dt>Sons do Sistema:</dt>
          <dd>{`${sounds.enabled ? 'Ativado' : 'Desativado'} · ${sounds.volume}% · ${presetLabel}`}</dd>
        </dl>
      </div>
    </>
  );
}

const kb = (bytes: number) => Math.round((Number(bytes) || 0) / 1024);

function PersistenceRows({ info }: { info: PersistenceInfo | null | 'loading' }) {
  if (info === 'loading' || info === null) {
    return (
      <>
        <dt>Persistência (Diagnóstico):</dt>
        <dd>{info === 'loading' ? 'Carregando…' : '—'}</dd>
      </>
    );
  }
  const files = info.dbFiles ?? [];
  return (
    <>
      <dt>Persistência (Diagnóstico):</dt>
      <dd />
      <dt>AppData:</dt>
      <dd>{info.appDataDir || '-'}</dd>
      {info.appLocalDataDir && (
        <>
          <dt>AppLocalData:</dt>
          <dd>{info.appLocalDataDir}</dd>
        </>
      )}
      <dt>DB dir:</dt>
      <dd>{info.dbDir || '-'}</dd>
      {typeof info.storeIdKv === 'string' && (
        <>
          <dt>store_id (KV):</dt>
          <dd>{info.storeIdKv}</dd>
        </>
      )}
      <dt>crypto.key:</dt>
      <dd>
        {info.cryptoKey
          ? `${info.cryptoKey.path} (${kb(info.cryptoKey.size)} KB) ${info.cryptoKey.hasBak ? '✅ bak' : '⚠️ sem .bak'}`
          : ' ⚠️ não encontrada'}
      </dd>
      {files.length > 0 ? (
        <>
          <dt />
          <dd>
            <details>
              <summary>{`Arquivos .db (${files.length})`}</summary>
              <ul>
                {files.slice(0, 8).map((f) => (
                  <li key={f.path || f.name}>{`${f.name} — ${kb(f.size)} KB`}</li>
                ))}
                {files.length > 8 && <li>{`… +${files.length - 8} arquivos`}</li>}
              </ul>
            </details>
          </dd>
        </>
      ) : (
        <>
          <dt>Arquivos .db:</dt>
          <dd> (nenhum encontrado)</dd>
        </>
      )}
    </>
  );
}

function DeletionCodeCard() {
  const [has, setHas] = useState<boolean | null>(null);
  const [code, setCode] = useState('');
  const [repeat, setRepeat] = useState('');
  const [busy, setBusy] = useState(false);

  useEffect(() => {
    let live = true;
    hasDeletionCode()
      .then((v) => live && setHas(v))
      .catch(() => live && setHas(false));
    return () => {
      live = false;
    };
  }, []);

  const onSave = async () => {
    if (code !== repeat) {
      showToast(CONFIG_TEXTS.codeMismatch, 'warning');
      return;
    }
    setBusy(true);
    try {
      const result = await setDeletionCode(code);
      if (result.success) {
        showToast(CONFIG_TEXTS.codeSaved, 'success');
        setHas(true);
        setCode('');
        setRepeat('');
      } else {
        showToast(result.error || CONFIG_TEXTS.codeReason, 'error');
      }
    } finally {
      setBusy(false);
    }
  };

  return (
    <div className="config-card">
      <h2>{CONFIG_TEXTS.codeCard}</h2>
      {has !== null && <p className="config-hint">{has ? CONFIG_TEXTS.codeSet : CONFIG_TEXTS.codeUnset}</p>}
      <form
        className="config-form"
        onSubmit={(e) => {
          e.preventDefault();
          void onSave();
        }}
      >
        <label className="config-field">
          <span>{CONFIG_TEXTS.codeNew}</span>
          <input
            type="password"
            inputMode="numeric"
            maxLength={4}
            autoComplete="new-password"
            value={code}
            disabled={busy}
            onChange={(e) => setCode(e.target.value)}
          />
        </label>
        <label className="config-field">
          <span>{CONFIG_TEXTS.codeRepeat}</span>
          <input
            type="password"
            inputMode="numeric"
            maxLength={4}
            autoComplete="new-password"
            value={repeat}
            disabled={busy}
            onChange={(e) => setRepeat(e.target.value)}
          />
        </label>
        <div className="config-actions">
          <button type="submit" className="btn-primary" disabled={busy}>
            {CONFIG_TEXTS.codeSave}
          </button>
        </div>
      </form>
    </div>
  );
}

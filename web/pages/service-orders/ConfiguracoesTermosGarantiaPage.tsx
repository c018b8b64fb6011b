// The store's default warranty terms for service orders: the text, whether a
// new order includes it in print, and whether the order form may change it.
// `updateStoreSettings` checks no role, so the save asks again here.
import { errorText } from '../../platform';
import { useCallback, useEffect, useState } from 'react';
import { useNavigate } from 'react-router';
import { getActiveStoreId } from '../../data';
import { isAdmin } from '../../access/session';
import { getStoreSettings, updateStoreSettings } from '../../access/settings';
import { showToast } from '../../ui/toast';
import { useSubmitOnce } from '../../ui/useSubmitOnce';

const TERMOS_PAGE_TEXTS = {
  carregando: 'Carregando termos...',
  erroCarregar: 'Erro ao carregar termos',
  salvos: 'Termos de garantia salvos!',
  erroSalvar: 'Erro ao salvar',
  atualizados: 'Dados atualizados.',
  erroAtualizar: 'Erro ao atualizar',
  semPermissao: '❌ Apenas administradores podem alterar os termos de garantia.',
  incluir: 'Habilitar “Incluir termos” por padrão ao criar OS',
  fixar: 'Fixar termos (impede edição rápida na OS)',
} as const;

interface TermosState {
  warranty_terms: string;
  warranty_terms_enabled: boolean;
  warranty_terms_pinned: boolean;
}

const DEFAULTS: TermosState = { warranty_terms: '', warranty_terms_enabled: true, warranty_terms_pinned: false };

export function ConfiguracoesTermosGarantiaPage() {
  const navigate = useNavigate();
  const [loading, setLoading] = useState(true);
  const { busy: saving, run } = useSubmitOnce();
  const [state, setState] = useState<TermosState>(DEFAULTS);
  const storeId = getActiveStoreId();

  const read = useCallback(async (): Promise<string | null> => {
    try {
      const r = await getStoreSettings();
      if (!r.success) return r.error;
      setState({
        warranty_terms: typeof r.data.warranty_terms === 'string' ? r.data.warranty_terms : '',
        warranty_terms_enabled: r.data.warranty_terms_enabled !== false,
        warranty_terms_pinned: r.data.warranty_terms_pinned === true,
      });
      return null;
    } catch (err) {
      return errorText(err);
    }
  }, []);

  useEffect(() => {
    let alive = true;
    void read().then((error) => {
      if (!alive) return;
      if (error !== null) showToast(error || TERMOS_PAGE_TEXTS.erroCarregar, 'error');
      setLoading(false);
    });
    return () => {
      alive = false;
    };
  }, [read]);

  const salvar = async () => {
    if (!isAdmin()) {
      showToast(TERMOS_PAGE_TEXTS.semPermissao, 'error');
      return;
    }
    await run(async () => {
      try {
        const r = await updateStoreSettings({ ...state });
        if (r.success) showToast(TERMOS_PAGE_TEXTS.salvos, 'success');
        else showToast(r.error || TERMOS_PAGE_TEXTS.erroSalvar, 'error');
      } catch (err) {
        showToast(errorText(err, TERMOS_PAGE_TEXTS.erroSalvar), 'error');
      }
    });
  };

  const atualizar = () =>
    run(async () => {
      const error = await read();
      if (error === null) showToast(TERMOS_PAGE_TEXTS.atualizados, 'success');
      else showToast(error || TERMOS_PAGE_TEXTS.erroAtualizar, 'error');
    });

  if (loading) {
    return (
      <div className="termos-page page-container">
        <div className="termos-loading">
          <span className="spinner" aria-hidden="true" />
          <p>{TERMOS_PAGE_TEXTS.carregando}</p>
        </div>
      </div>
    );
  }

  return (
    <div className="termos-page page-container">
      <header className="termos-header">
        <div>
          <h1>🧾 Termos de Garantia</h1>
          <p>Configure os termos que podem ser incluídos na impressão da OS</p>
        </div>
        <button type="button" className="btn btn-secondary" onClick={() => navigate('/configuracoes')}>
          ← Voltar
        </button>
      </header>
      <p className="termos-store">
        Store: <code>{storeId ? `${storeId.slice(0, 8)}...` : '—'}</code>
      </p>
      <div className="termos-switches">
        <label className="termos-switch">
          <input
            type="checkbox"
            checked={state.warranty_terms_enabled}
            onChange={(e) => setState((s) => ({ ...s, warranty_terms_enabled: e.target.checked }))}
          />
          <span>{TERMOS_PAGE_TEXTS.incluir}</span>
        </label>
        <label className="termos-switch">
          <input
            type="checkbox"
            checked={state.warranty_terms_pinned}
            onChange={(e) => setState((s) => ({ ...s, warranty_terms_pinned: e.target.checked }))}
          />
          <span>{TERMOS_PAGE_TEXTS.fixar}</span>
        </label>
      </div>
      <label className="termos-editor">
        <span>Texto dos termos</span>
        <textarea
          className="form-textarea"
          rows={10}
          placeholder="Digite aqui os termos de garantia..."
          value={state.warranty_terms}
          onChange={(e) => setState((s) => ({ ...s, warranty_terms: e.target.value }))}
        />
      </label>
      <div className="termos-actions">
        <button type="button" className="btn btn-primary" disabled={saving} onClick={() => void salvar()}>
          {saving ? '⏳ Salvando...' : '💾 Salvar'}
        </button>
        <button type="button" className="btn btn-secondary" disabled={saving} onClick={() => void atualizar()}>
          🔄 Atualizar
        </button>
      </div>
    </div>
  );
}

export default ConfiguracoesTermosGarantiaPage;

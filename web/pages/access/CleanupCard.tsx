// Maintenance mode and its data cleanups: a card only administrators see,
// after opening the settings with ?admin=1. A cleanup that removed something
// reloads the page so every list reads the store again.
import { useState } from 'react';
import { getCurrentSession } from '../../access';
import { pluralCount } from '../../format';
import { showToast } from '../../ui';
import { CONFIG_TEXTS } from './configuracoes-texts';
import { clearStoreData, removeOrphanData, removeTestData, removedTotal, type CleanupResult } from '../../data/store-cleanup';
import { storage } from '../../platform/storage';

const ADMIN_MODE_KEY = 'admin_mode';

// One door for the page's reloads, so a test can see whether one was asked for.
export const pageReload = { reload: (): void => window.location.reload() };

/** Maintenance mode: only for administrators, switched on by visiting with ?admin=1. */
export function isMaintenanceMode(search: string): boolean {
  try {
    const store = storage();
    if (!store) return false;
    if (getCurrentSession()?.role !== 'admin') {
      store.removeItem(ADMIN_MODE_KEY);
      return false;
    }
    if (new URLSearchParams(search).get('admin') === '1') {
      store.setItem(ADMIN_MODE_KEY, '1');
      return true;
    }
    return store.getItem(ADMIN_MODE_KEY) === '1';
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
    confirm: 'Remover todos os dados marcados com [TESTE_E2E] ou [TESTE_PERSIST] (movimentações, vendas, clientes, etc.)?',
    op: () => removeTestData(),
    done: (n) => `✅ ${pluralCount(n, 'item de teste removido', 'itens de teste removidos')}!`,
    nothing: '✅ Nenhum dado de teste encontrado',
    failed: (e) => `❌ Erro: ${e}`,
    thrown: 'Erro ao remover dados de teste',
  },
];

export function CleanupCard() {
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

// "Auto-teste do Sistema": runs the quick self-test, shows the last stored
// result (it survives restarts), a fixed manual script, and saves the support
// pack. Administrators only (its own guard, besides the shell's).
import { useState } from 'react';
import { Link } from 'react-router';
import { RouteGuard } from '../../access';
import { downloadSupportPack, getLastSelfTest, runSelfTest } from '../../diagnostics';
import type { SelfTestResult } from '../../diagnostics';
import { useSubmitOnce } from '../../ui/useSubmitOnce';

const SELF_TEST_TEXTS = {
  title: 'Auto-teste do Sistema',
  lead: 'Use esta tela quando o PC estiver lento, após atualização, ou para validar offline/backup.',
  run: 'Executar auto-teste',
  running: 'Executando...',
  pack: 'Baixar pacote de suporte',
  generating: 'Gerando...',
  scriptTitle: 'Roteiro de teste (Passo 10)',
  tip: 'Dica: se o PC for fraco, ative o modo economia/baixo desempenho nas configurações (quando disponível).',
  resultTitle: 'Resultado',
  none: 'Nenhum auto-teste executado ainda. Clique em “Executar auto-teste”.',
  ok: 'OK',
  attention: 'ATENÇÃO',
  passed: (passed: number, total: number, when: string) => `${passed}/${total} verificações passaram • ${when}`,
  json: 'Ver JSON (para suporte)',
  back: '← Voltar para Ajuda',
} as const;

function localDateTime(iso: string): string {
  const d = new Date(iso);
  return Number.isNaN(d.getTime()) ? iso : d.toLocaleString();
}

function SelfTestContent() {
  const t = SELF_TEST_TEXTS;
  const [result, setResult] = useState<SelfTestResult | null>(() => getLastSelfTest());
  const [running, setRunning] = useState(false);
  const { busy: generating, run } = useSubmitOnce();

  const onRun = () => {
    setRunning(true);
    try {
      setResult(runSelfTest());
    } finally {
      setRunning(false);
    }
  };

  const onPack = () => run(downloadSupportPack);

  const passed = result ? result.checks.filter((c) => c.ok).length : 0;
  return (
    <div className="selftest-page">
      <header className="selftest-header">
        <div>
          <h1>{t.title}</h1>
          <p>{t.lead}</p>
        </div>
        <div className="selftest-actions">
          <button type="button" className="btn btn-primary" disabled={running} onClick={onRun}>
            {running ? t.running : t.run}
          </button>
          <button type="button" className="btn" disabled={generating} onClick={() => void onPack()}>
            {generating ? t.generating : t.pack}
          </button>
        </div>
      </header>

      <section className="selftest-card">
        <h2>{t.scriptTitle}</h2>
        <ol>
          <li>Abra o app e aguarde o Painel.</li>
          <li>
            Entre em <strong>Clientes</strong> e digite na busca rapidamente (10–15s).
          </li>
          <li>
            Entre em <strong>Produtos</strong> e repita (busca + filtros).
          </li>
          <li>
            Abra <strong>Vendas</strong> e faça uma venda teste (sem internet, se possível).
          </li>
          <li>
            Abra <strong>Ordens</strong>, crie uma OS teste e imprima (A4 e/ou térmica).
          </li>
          <li>
            Vá em <strong>Backup</strong> e gere um backup.
          </li>
          <li>
            Volte aqui e clique em <strong>Baixar pacote de suporte</strong>.
          </li>
        </ol>
        <p className="selftest-tip">{t.tip}</p>
      </section>

      <section className="selftest-card">
        <h2>{t.resultTitle}</h2>
        {!result ? (
          <p>{t.none}</p>
        ) : (
          <>
            <div className="selftest-summary">
              <span className={`selftest-pill ${result.ok ? 'is-ok' : 'is-fail'}`}>{result.ok ? t.ok : t.attention}</span>
              <span>{t.passed(passed, result.checks.length, localDateTime(result.createdAt))}</span>
            </div>
            <ul className="selftest-checks">
              {result.checks.map((check) => (
                <li key={check.id} className={check.ok ? 'is-ok' : 'is-fail'}>
                  <span className="selftest-dot" aria-hidden="true" />
                  <div>
                    <strong>{check.name}</strong>
                    {check.details && <p>{check.details}</p>}
                  </div>
                </li>
              ))}
            </ul>
            <details className="selftest-json">
              <summary>{t.json}</summary>
              <pre>{JSON.stringify(result, null, 2)}</pre>
            </details>
          </>
        )}
      </section>

      <footer>
        <Link to="/ajuda">{t.back}</Link>
      </footer>
    </div>
  );
}

export function SelfTestPage() {
  return (
    <RouteGuard requireRole="admin">
      <SelfTestContent />
    </RouteGuard>
  );
}

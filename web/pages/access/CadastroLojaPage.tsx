// Registration of the store's first administrator (/cadastro, reached only
// by its address). The result view shows the access data to keep and offers
// them as a text file; the password stays in this page's memory only, to
// fill the login form, and is never shown nor written anywhere.
import { useState, type FormEvent } from 'react';
import { useNavigate } from 'react-router';
import { registerStoreOwner, type StoreOwnerCredentials } from '../../access';
import { downloadBlob } from '../../platform/save';
import { PasswordField, newPasswordError } from './PasswordField';
import { useSubmitOnce } from '../../ui/useSubmitOnce';

export const CADASTRO_TEXTS = {
  kicker: 'Cadastro',
  title: 'Criar loja',
  subtitle: 'Cadastre a loja, configure tudo com calma e guarde os dados de acesso.',
  storeName: 'Nome da loja',
  storeNamePlaceholder: 'Ex.: Loja Central Celulares',
  email: 'E-mail de acesso',
  emailPlaceholder: 'voce@sualoja.com',
  password: 'Senha',
  passwordPlaceholder: 'Minimo de 6 caracteres',
  confirm: 'Confirmar senha',
  confirmPlaceholder: 'Repita a senha',
  infoBefore: 'O sistema vai gerar um ',
  infoAfter: ' exclusivo para a loja.',
  submit: 'Criar cadastro da loja',
  saving: 'Salvando acesso...',
  haveAccount: 'Ja tenho cadastro',
  footerBrand: 'Kestrova • Cadastro inicial',
  footerHint: 'Guarde o e-mail, a senha e o store_id da loja.',
  failed: 'Nao foi possivel criar o cadastro inicial.',
  successTitle: 'Cadastro criado com sucesso.',
  successText: 'Aproveite para configurar tudo e guarde esses dados em local seguro.',
  cardStore: 'Loja',
  cardEmail: 'E-mail',
  cardStoreId: 'Store ID',
  warningBefore: 'Importante: o ',
  warningAfter: ' sera exigido no login. Ele identifica a loja correta e ajuda a evitar mistura de dados entre clientes.',
  download: 'Baixar dados em TXT',
  toLogin: 'Ir para o login',
} as const;

function summaryFileName(storeId: string): string {
  return `cadastro-${storeId}.txt`;
}

/** The twelve lines of the summary file; never the password. */
export function buildSummaryText(c: Pick<StoreOwnerCredentials, 'storeId' | 'storeName' | 'email' | 'createdAt'>): string {
  return [
    'KESTROVA PDV',
    'Cadastro inicial da loja',
    '',
    `Loja: ${c.storeName}`,
    `E-mail: ${c.email}`,
    `Store ID: ${c.storeId}`,
    `Criado em: ${new Date(c.createdAt).toLocaleString('pt-BR')}`,
    '',
    'IMPORTANTE:',
    '- Guarde estes dados em local seguro.',
    '- O store_id sera pedido no login para evitar misturar lojas.',
    '- Sem estes dados, a recuperacao do acesso fica mais dificil.',
  ].join('\n');
}

function downloadText(fileName: string, text: string): void {
  downloadBlob(new Blob([text], { type: 'text/plain;charset=utf-8' }), fileName);
}

function ResultView({ credentials }: { credentials: StoreOwnerCredentials }) {
  const navigate = useNavigate();
  const t = CADASTRO_TEXTS;
  const toLogin = () =>
    navigate(`/login?store=${encodeURIComponent(credentials.storeId)}`, {
      replace: true,
      state: {
        prefill: { username: credentials.email, password: credentials.password, storeId: credentials.storeId },
      },
    });
  return (
    <div className="cadastro-result">
      <div className="cadastro-success" role="status">
        <strong>{t.successTitle}</strong> {t.successText}
      </div>
      <div className="cadastro-cards">
        <div className="cadastro-card">
          <span className="cadastro-card__label">{t.cardStore}</span>
          <strong className="cadastro-card__value">{credentials.storeName}</strong>
        </div>
        <div className="cadastro-card">
          <span className="cadastro-card__label">{t.cardEmail}</span>
          <strong className="cadastro-card__value">{credentials.email}</strong>
        </div>
        <div className="cadastro-card cadastro-card--wide">
          <span className="cadastro-card__label">{t.cardStoreId}</span>
          <code className="cadastro-card__value first-run-code">{credentials.storeId}</code>
        </div>
      </div>
      <div className="cadastro-warning">
        {t.warningBefore}
        <strong>store_id</strong>
        {t.warningAfter}
      </div>
      <div className="cadastro-actions">
        <button
          type="button"
          className="btn btn-secondary"
          onClick={() => downloadText(summaryFileName(credentials.storeId), buildSummaryText(credentials))}
        >
          {t.download}
        </button>
        <button type="button" className="btn btn-primary" onClick={toLogin}>
          {t.toLogin}
        </button>
      </div>
    </div>
  );
}

export function CadastroLojaPage() {
  const navigate = useNavigate();
  const [storeName, setStoreName] = useState('');
  const [email, setEmail] = useState('');
  const [password, setPassword] = useState('');
  const [confirm, setConfirm] = useState('');
  const [error, setError] = useState('');
  const { busy: saving, run } = useSubmitOnce();
  const [credentials, setCredentials] = useState<StoreOwnerCredentials | null>(null);
  const t = CADASTRO_TEXTS;

  const submit = (e: FormEvent) => {
    e.preventDefault();
    return run(async () => {
      setError('');
      const refused = newPasswordError(password, confirm);
      if (refused) return setError(refused);
      try {
        const result = await registerStoreOwner({ storeName, email, password });
        if (!result.success) {
          setError(result.error || t.failed);
          return;
        }
        setCredentials(result.credentials);
      } catch {
        setError(t.failed);
      }
    });
  };

  return (
    <div className="first-run-page cadastro-page">
      <div className="first-run-card cadastro-panel">
        <header className="ks-page-header">
          <span className="ks-page-header__kicker">{t.kicker}</span>
          <h1 className="ks-page-header__title">{t.title}</h1>
          <p className="ks-page-header__subtitle">{t.subtitle}</p>
        </header>
        {credentials ? (
          <ResultView credentials={credentials} />
        ) : (
          <form className="cadastro-form" onSubmit={(e) => void submit(e)} noValidate>
            {error && (
              <div className="login-alert" role="alert">
                {error}
              </div>
            )}
            <label className="login-field">
              <span>{t.storeName}</span>
              <input
                className="form-input"
                name="storeName"
                placeholder={t.storeNamePlaceholder}
                value={storeName}
                onChange={(e) => setStoreName(e.target.value)}
              />
            </label>
            <label className="login-field">
              <span>{t.email}</span>
              <input
                className="form-input"
                name="email"
                type="email"
                inputMode="email"
                placeholder={t.emailPlaceholder}
                value={email}
                onChange={(e) => setEmail(e.target.value)}
              />
            </label>
            <PasswordField
              label={t.password}
              name="password"
              autoComplete="new-password"
              placeholder={t.passwordPlaceholder}
              value={password}
              onChange={setPassword}
            />
            <PasswordField
              label={t.confirm}
              name="confirm"
              autoComplete="new-password"
              placeholder={t.confirmPlaceholder}
              value={confirm}
              onChange={setConfirm}
            />
            <p className="cadastro-info">
              {t.infoBefore}
              <strong>store_id</strong>
              {t.infoAfter}
            </p>
            <div className="cadastro-actions">
              <button type="submit" className="btn btn-primary" disabled={saving}>
                {saving ? t.saving : t.submit}
              </button>
              <button type="button" className="btn btn-secondary" disabled={saving} onClick={() => navigate('/login')}>
                {t.haveAccount}
              </button>
            </div>
          </form>
        )}
        <footer className="cadastro-footer">
          <span>{t.footerBrand}</span>
          <span>{t.footerHint}</span>
        </footer>
      </div>
    </div>
  );
}

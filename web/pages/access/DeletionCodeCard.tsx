// The store's deletion code: set or replaced here, written only through
// `setDeletionCode` (the hash the deletion prompts verify), never shown back.
import { useEffect, useState } from 'react';
import { hasDeletionCode, setDeletionCode } from '../../access/deletionCode';
import { showToast } from '../../ui';
import { CONFIG_TEXTS } from './configuracoes-texts';
import { PasswordField } from './PasswordField';
import { useSubmitOnce } from '../../ui/useSubmitOnce';

export function DeletionCodeCard() {
  const [has, setHas] = useState<boolean | null>(null);
  const [code, setCode] = useState('');
  const [repeat, setRepeat] = useState('');
  const { busy, run } = useSubmitOnce();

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
    await run(async () => {
      const result = await setDeletionCode(code);
      if (result.success) {
        showToast(CONFIG_TEXTS.codeSaved, 'success');
        setHas(true);
        setCode('');
        setRepeat('');
      } else {
        showToast(result.error || CONFIG_TEXTS.codeReason, 'error');
      }
    });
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
        <PasswordField
          look="config"
          label={CONFIG_TEXTS.codeNew}
          inputMode="numeric"
          maxLength={4}
          autoComplete="new-password"
          value={code}
          disabled={busy}
          onChange={setCode}
        />
        <PasswordField
          look="config"
          label={CONFIG_TEXTS.codeRepeat}
          inputMode="numeric"
          maxLength={4}
          autoComplete="new-password"
          value={repeat}
          disabled={busy}
          onChange={setRepeat}
        />
        <div className="config-actions">
          <button type="submit" className="btn-primary" disabled={busy}>
            {CONFIG_TEXTS.codeSave}
          </button>
        </div>
      </form>
    </div>
  );
}

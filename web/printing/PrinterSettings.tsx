// The printer chooser of the settings page's printing tab: picks the printer
// for thermal prints (stored as the print profile's `printerName`) and can
// make it the system default.
//
// It never lists printers by itself: a listing runs a printer query on the
// host, so the list appears only after the user presses a detect button,
// and every press asks the host afresh (bypassing the bridge's cache).
//
// Easy to get wrong: the chosen name is merged into a fresh read of the
// profile, not the copy read when the chooser opened, so a paper choice the
// settings page saved meanwhile is kept.
import { useCallback, useEffect, useId, useRef, useState } from 'react';
import { DEFAULT_PRINT_PROFILE, getPrintProfile, savePrintProfile, type PrintProfile } from './print-settings';
import { listPrinters, setDefaultPrinter, type PrinterInfo } from './printer-bridge';

export const PRINTER_SETTINGS_TEXTS = {
  summaryLabel: 'Resumo da impressora',
  current: 'Impressora atual',
  none: 'Nenhuma selecionada',
  hint: 'A lista só carrega quando você clicar em detectar, evitando travadas na abertura da aba.',
  detect: 'Detectar impressoras',
  detecting: 'Detectando impressoras...',
  select: 'Selecionar impressora',
  refreshing: 'Atualizando impressoras…',
  placeholder: 'Selecione…',
  star: '⭐ ',
  starHint: 'A estrela indica a padrão do sistema.',
  detectAgain: 'Detectar novamente',
  updating: 'Atualizando...',
  makeDefault: 'Definir como padrão',
  makingDefault: 'Definindo...',
  detectFailed: 'Não foi possível detectar as impressoras agora. Tente novamente.',
  defaultRefused: 'O sistema não permitiu definir como padrão. A seleção do sistema foi mantida.',
  logDetectFailed: '[PrinterSettings] Falha ao listar impressoras:',
  logDefaultFailed: '[PrinterSettings] Falha ao definir impressora padrão:',
} as const;

const T = PRINTER_SETTINGS_TEXTS;

export function PrinterSettings() {
  const [printers, setPrinters] = useState<PrinterInfo[]>([]);
  const [profile, setProfile] = useState<PrintProfile>(() => ({ ...DEFAULT_PRINT_PROFILE }));
  const [loading, setLoading] = useState(false);
  const [loaded, setLoaded] = useState(false);
  const [settingDefault, setSettingDefault] = useState(false);
  const [message, setMessage] = useState<string | null>(null);
  const loadingRef = useRef(false);
  const loadedRef = useRef(false);
  const mounted = useRef(true);
  const selectId = useId();

  useEffect(() => {
    mounted.current = true;
    setProfile(getPrintProfile());
    return () => {
      mounted.current = false;
    };
  }, []);

  const storedName = typeof profile.printerName === 'string' ? profile.printerName : '';
  const current = storedName !== '' ? storedName : (printers.find((p) => p.is_default)?.name ?? null);

  // `keepMessage`: the detection that follows a refused default must not
  // wipe the refusal before the user has read it; its own failure still
  // replaces it.
  const detect = useCallback(async (force: boolean, keepMessage = false) => {
    if (loadingRef.current || (loadedRef.current && !force)) return;
    loadingRef.current = true;
    setLoading(true);
    if (!keepMessage) setMessage(null);
    try {
      const list = await listPrinters({ force });
      if (!mounted.current) return;
      setPrinters(list);
      loadedRef.current = true;
      setLoaded(true);
    } catch (err) {
      console.error(T.logDetectFailed, err);
      if (mounted.current) setMessage(T.detectFailed);
    } finally {
      loadingRef.current = false;
      if (mounted.current) setLoading(false);
    }
  }, []);

  const choose = useCallback((name: string) => {
    const next: PrintProfile = { ...getPrintProfile(), printerName: name };
    savePrintProfile(next);
    setProfile(next);
    setMessage(null);
  }, []);

  const makeDefault = useCallback(async () => {
    if (!current) return;
    setSettingDefault(true);
    setMessage(null);
    try {
      let refused = false;
      try {
        await setDefaultPrinter(current);
      } catch (err) {
        refused = true;
        console.error(T.logDefaultFailed, err);
        if (mounted.current) setMessage(T.defaultRefused);
      }
      if (!refused) choose(current);
      if (mounted.current) await detect(true, refused);
    } finally {
      if (mounted.current) setSettingDefault(false);
    }
  }, [current, choose, detect]);

  const status = message ? (
    <p className="printer-settings__error" role="status" aria-live="polite">
      {message}
    </p>
  ) : null;

  return (
    <div className="printer-settings printer-settings--simple">
      <section className="printer-settings__summary" aria-label={T.summaryLabel}>
        <span className="printer-settings__summary-label">{T.current}</span>
        <strong className="printer-settings__summary-value">{current ?? T.none}</strong>
        <p className="printer-settings__hint">{T.hint}</p>
      </section>
      {!loaded ? (
        <>
          <div className="printer-settings__actions printer-settings__actions--simple">
            <button type="button" className="btn-secondary btn-sm" disabled={loading} onClick={() => void detect(true)}>
              {loading ? T.detecting : T.detect}
            </button>
          </div>
          {status}
        </>
      ) : (
        <div className="printer-settings__simple-grid">
          <div className="form-group printer-settings__printer">
            <label htmlFor={selectId}>{T.select}</label>
            {loading ? (
              <p className="printer-settings__loading" role="status" aria-live="polite">
                {T.refreshing}
              </p>
            ) : (
              <select id={selectId} value={current ?? ''} onChange={(event) => choose(event.target.value)}>
                <option value="" disabled>
                  {T.placeholder}
                </option>
                {printers.map((printer, index) => (
                  <option key={`${index}:${printer.name}`} value={printer.name}>
                    {printer.is_default ? T.star + printer.name : printer.name}
                  </option>
                ))}
              </select>
            )}
            <p className="printer-settings__hint">{T.starHint}</p>
          </div>
          <div className="printer-settings__actions printer-settings__actions--simple">
            <button type="button" className="btn-secondary btn-sm" disabled={loading || settingDefault} onClick={() => void detect(true)}>
              {loading ? T.updating : T.detectAgain}
            </button>
            <button
              type="button"
              className="btn-secondary btn-sm"
              disabled={!current || loading || settingDefault}
              onClick={() => void makeDefault()}
            >
              {settingDefault ? T.makingDefault : T.makeDefault}
            </button>
          </div>
          {status}
        </div>
      )}
    </div>
  );
}

export default PrinterSettings;

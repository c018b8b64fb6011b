// The print route: loads the document, shows it as a thermal receipt at the
// paper's width, sizes the printed page to it, opens the print dialog and
// goes back where the user came from once the dialog closes.
import { useEffect, useMemo, useRef, useState } from 'react';
import { useParams, useSearchParams } from 'react-router';
import { isValidStoreId, persistStoreId } from '../../data';
import {
  announcePrintSheet,
  applyThermalPageSize,
  getThermalPrintSettings,
  loadPrintDocument,
  receiptHeightMm,
  routePrintSettings,
  thermalSheetSize,
} from '../../printing';
import type { PrintDocument } from '../../printing';
import { ThermalReceipt } from '../../printing/ThermalReceipt';

const PRINT_PAGE_TEXTS = {
  loading: 'Preparando cupom…',
  invalid: 'Documento de impressão inválido.',
  notLoaded: 'Não foi possível carregar os dados do cupom.',
  unavailable: 'Cupom indisponível.',
  ready: (paper: string) => `Cupom ${paper}mm pronto para impressão`,
} as const;

const LOAD_TRIES = 12;
const LOAD_RETRY_MS = 180;
const IMAGE_WAIT_MS = 1800;
const PRINT_DELAY_MS = 120;
const AFTER_PRINT_DELAY_MS = 220;

const sleep = (ms: number) => new Promise<void>((resolve) => setTimeout(resolve, ms));

function waitForReceiptImages(root: HTMLElement): Promise<void> {
  return Promise.all(
    Array.from(root.querySelectorAll('img')).map((img) =>
      img.complete
        ? undefined
        : new Promise<void>((resolve) => {
            const done = () => resolve();
            img.addEventListener('load', done, { once: true });
            img.addEventListener('error', done, { once: true });
            setTimeout(done, IMAGE_WAIT_MS);
          }),
    ),
  ).then(() => undefined);
}

export function PrintReceiptPage() {
  const { docType, id } = useParams();
  const [params] = useSearchParams();
  const queryText = params.toString();
  // one object per address text, so the effects below rerun on a new address only
  const query = useMemo(() => new URLSearchParams(queryText), [queryText]);
  const [loading, setLoading] = useState(true);
  const [error, setError] = useState<string | null>(null);
  const [document_, setDocument] = useState<PrintDocument | null>(null);
  const innerRef = useRef<HTMLDivElement | null>(null);

  const settings = useMemo(() => routePrintSettings(getThermalPrintSettings(), query.get('paper'), query.get('profile')), [query]);

  useEffect(() => {
    let cancelled = false;
    setLoading(true);
    setError(null);
    setDocument(null);
    if (!docType || !id) {
      setError(PRINT_PAGE_TEXTS.invalid);
      setLoading(false);
      return;
    }
    const store = (query.get('store') ?? '').trim();
    if (isValidStoreId(store)) persistStoreId(store, { force: true });
    (async () => {
      let found: PrintDocument | null = null;
      for (let i = 0; i < LOAD_TRIES && !cancelled; i++) {
        found = await loadPrintDocument(docType, id);
        if (found) break;
        await sleep(LOAD_RETRY_MS);
      }
      if (cancelled) return;
      if (found) setDocument(found);
      else setError(PRINT_PAGE_TEXTS.notLoaded);
    })()
      .catch(() => {
        // A load that throws ends like one that finds nothing.
        if (!cancelled) setError(PRINT_PAGE_TEXTS.notLoaded);
      })
      .finally(() => {
        if (!cancelled) setLoading(false);
      });
    return () => {
      cancelled = true;
    };
  }, [docType, id, query]);

  const ready = !loading && !error && !!document_;
  useEffect(() => {
    if (!ready) return;
    let cancelled = false;
    let printTimer: ReturnType<typeof setTimeout> | undefined;
    let afterTimer: ReturnType<typeof setTimeout> | undefined;
    const returnTo = query.get('returnTo');
    const onAfterPrint = () => {
      if (!settings.autoCloseAfterPrint) return;
      afterTimer = setTimeout(() => {
        if (window.opener && !window.opener.closed) {
          window.close();
        } else if (returnTo) {
          window.location.replace(returnTo);
        } else if (window.history.length > 1) {
          window.history.back();
        }
      }, AFTER_PRINT_DELAY_MS);
    };
    (async () => {
      const inner = innerRef.current?.querySelector<HTMLElement>('.thermal-receipt__inner');
      if (!inner) return;
      await waitForReceiptImages(inner);
      if (cancelled) return;
      const height = receiptHeightMm(inner.scrollHeight, settings.printDensity, settings.showFooterCut);
      applyThermalPageSize(settings.paperWidth, height);
      document.documentElement.style.setProperty('--thermal-paper-height-mm', `${height.toFixed(2)}mm`);
      const sheet = thermalSheetSize(settings.paperWidth, height);
      printTimer = setTimeout(() => {
        if (cancelled) return;
        void announcePrintSheet(sheet.widthMm, sheet.heightMm).then(() => {
          if (cancelled) return;
          window.addEventListener('afterprint', onAfterPrint, { once: true });
          window.focus();
          window.print();
        });
      }, PRINT_DELAY_MS);
    })();
    return () => {
      cancelled = true;
      clearTimeout(printTimer);
      clearTimeout(afterTimer);
      window.removeEventListener('afterprint', onAfterPrint);
    };
  }, [ready, query, settings.autoCloseAfterPrint, settings.showFooterCut, settings.paperWidth, settings.printDensity]);

  let status: string;
  if (loading) status = PRINT_PAGE_TEXTS.loading;
  else if (error || !document_) status = error ?? PRINT_PAGE_TEXTS.unavailable;
  else status = PRINT_PAGE_TEXTS.ready(settings.paperWidth === '80' ? '80' : '58');

  return (
    <div className="thermal-print-page" ref={innerRef}>
      {ready && document_ ? <ThermalReceipt model={document_.thermalModel} settings={settings} /> : null}
      <div className="thermal-print-page__status" role="status">
        {status}
      </div>
    </div>
  );
}

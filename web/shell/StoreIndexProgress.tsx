// The bar of a store's first start on this version: its history is being
// organised into the record index in the background (`moveStoreIndex`). The
// counter keeps working meanwhile (every new write is indexed in its own
// transaction), so this is a notice in a corner, not a wall; what it must
// say is that lists and totals of the whole history are not final yet. A
// store with nothing to move never shows it: the first figures arrive
// complete.
import { useEffect, useState } from 'react';
import { RECORD_INDEX_PROGRESS_EVENT, type RecordIndexProgressDetail } from '../data';

export const STORE_INDEX_TEXTS = {
  title: 'Organizando o histórico da loja…',
  note: 'Você pode continuar vendendo. Listas e totais de todo o histórico ficam completos ao terminar.',
  stopped: 'A organização do histórico parou e continua na próxima abertura do programa.',
  percent: (n: number) => `${n}%`,
} as const;

type Shown = { percent: number } | 'stopped' | null;

function shownOf(detail: RecordIndexProgressDetail): Shown {
  if (detail.failed) return 'stopped';
  const { indexed, total, complete } = detail.overall;
  if (complete) return null;
  // Never 100% before the move says it is done.
  return { percent: total > 0 ? Math.min(99, Math.floor((indexed * 100) / total)) : 0 };
}

export function StoreIndexProgress() {
  const [shown, setShown] = useState<Shown>(null);

  useEffect(() => {
    const onProgress = (e: Event) => {
      const detail = (e as CustomEvent<RecordIndexProgressDetail>).detail;
      if (detail?.overall) setShown(shownOf(detail));
    };
    window.addEventListener(RECORD_INDEX_PROGRESS_EVENT, onProgress);
    return () => window.removeEventListener(RECORD_INDEX_PROGRESS_EVENT, onProgress);
  }, []);

  if (shown === null) return null;
  if (shown === 'stopped') {
    return (
      <div className="store-index-progress" role="status">
        <p>{STORE_INDEX_TEXTS.stopped}</p>
      </div>
    );
  }
  return (
    <div className="store-index-progress" role="status" aria-live="polite">
      <div className="store-index-progress__head">
        <strong>{STORE_INDEX_TEXTS.title}</strong>
        <span>{STORE_INDEX_TEXTS.percent(shown.percent)}</span>
      </div>
      <progress className="store-index-progress__bar" max={100} value={shown.percent} aria-label={STORE_INDEX_TEXTS.title} />
      <p>{STORE_INDEX_TEXTS.note}</p>
    </div>
  );
}

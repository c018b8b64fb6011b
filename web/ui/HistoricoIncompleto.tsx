// The line a windowed list shows while the store's index is still being
// built: what is listed (and counted) may leave records out, and the list
// reads itself again as the index grows.
import { WINDOW_TEXTS } from '../data';

export function HistoricoIncompleto({ completo }: { completo: boolean }) {
  if (completo) return null;
  return (
    <p className="historico-incompleto" role="status">
      {WINDOW_TEXTS.incomplete}
    </p>
  );
}

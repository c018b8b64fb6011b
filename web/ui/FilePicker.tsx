// A file field in Portuguese. The web view's own file input draws its
// button and status in English ("Choose Files", "no files selected"), so the
// input stays for the browser's picker and for tests and assistive tools
// (labelled by `label`), visually hidden inside a label that is the button;
// what was chosen is the caller's to say, since pages keep their own lists.
import type { ChangeEvent, CSSProperties } from 'react';
import { pluralCount } from '../format';

export const FILE_PICKER_TEXTS = {
  chooseOne: 'Escolher arquivo',
  chooseMany: 'Escolher arquivos',
  none: 'Nenhum arquivo escolhido',
  many: (n: number) => pluralCount(n, 'arquivo escolhido', 'arquivos escolhidos'),
} as const;

// Hidden from sight but not from the page: `display: none` would also hide
// the input from the end-to-end driver's file upload.
const VISUALLY_HIDDEN: CSSProperties = {
  position: 'absolute',
  width: 1,
  height: 1,
  margin: -1,
  padding: 0,
  overflow: 'hidden',
  clip: 'rect(0 0 0 0)',
  whiteSpace: 'nowrap',
  border: 0,
};

interface FilePickerProps {
  /** The field's accessible name (also the input's aria-label). */
  label: string;
  onChange: (event: ChangeEvent<HTMLInputElement>) => void;
  accept?: string;
  multiple?: boolean;
  disabled?: boolean;
  /** Names of the files chosen so far; none shows "Nenhum arquivo escolhido". */
  chosen?: readonly string[];
  buttonText?: string;
}

export function chosenText(chosen: readonly string[]): string {
  if (chosen.length === 0) return FILE_PICKER_TEXTS.none;
  return chosen.length === 1 ? chosen[0] : FILE_PICKER_TEXTS.many(chosen.length);
}

export function FilePicker({ label, onChange, accept, multiple = false, disabled = false, chosen = [], buttonText }: FilePickerProps) {
  return (
    <span className="file-picker">
      <label className={`btn-secondary file-picker__button${disabled ? ' is-disabled' : ''}`}>
        {buttonText ?? (multiple ? FILE_PICKER_TEXTS.chooseMany : FILE_PICKER_TEXTS.chooseOne)}
        <input type="file" aria-label={label} accept={accept} multiple={multiple} disabled={disabled} onChange={onChange} style={VISUALLY_HIDDEN} />
      </label>
      <span className="file-picker__chosen" aria-live="polite">
        {chosenText(chosen)}
      </span>
    </span>
  );
}

import { memo, type ReactNode } from 'react';

const PRINT_BUTTON_LABEL = 'Imprimir';

interface PrintButtonProps {
  onPrint: () => void;
  className?: string;
  children?: ReactNode;
  title?: string;
  ariaLabel?: string;
}

// The page decides what printing means (normally the print service).
export const PrintButton = memo(function PrintButton({ onPrint, className, children, title, ariaLabel }: PrintButtonProps) {
  return (
    <button
      type="button"
      className={['print-button', className].filter(Boolean).join(' ')}
      title={title ?? PRINT_BUTTON_LABEL}
      aria-label={ariaLabel ?? PRINT_BUTTON_LABEL}
      onClick={() => onPrint()}
    >
      {children ?? (
        <>
          <span className="print-icon" aria-hidden="true">
            🖨️
          </span>
          <span className="print-text">{PRINT_BUTTON_LABEL}</span>
        </>
      )}
    </button>
  );
});

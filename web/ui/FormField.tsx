// The labelled wrapper of a form field: label with the required asterisk,
// the control, its hint and the error under it; and the hint alone, for a
// form that writes its own labels.
import type { ReactNode } from 'react';

interface FormFieldProps {
  label: ReactNode;
  required?: boolean;
  error?: ReactNode;
  hint?: ReactNode;
  children?: ReactNode;
  fullWidth?: boolean;
}

/** A field's hint on a line of its own (`.field-hint`), never run into the label's text. */
export function FieldHint({ children }: { children: ReactNode }) {
  return <small className="field-hint">{children}</small>;
}

export function FormField({ label, required, error, hint, children, fullWidth }: FormFieldProps) {
  return (
    <div className={fullWidth ? 'form-field form-field-full' : 'form-field'}>
      <label className="field-label">
        {label}
        {required ? <span className="required-asterisk"> *</span> : null}
      </label>
      {children}
      {hint ? <FieldHint>{hint}</FieldHint> : null}
      {error ? <span className="form-error">{error}</span> : null}
    </div>
  );
}

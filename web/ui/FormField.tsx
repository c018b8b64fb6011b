// The labelled wrapper of a form field: label with the required asterisk,
// the control, and the error under it.
import type { ReactNode } from 'react';

export interface FormFieldProps {
  label: ReactNode;
  required?: boolean;
  error?: ReactNode;
  children?: ReactNode;
  fullWidth?: boolean;
}

export function FormField({ label, required, error, children, fullWidth }: FormFieldProps) {
  return (
    <div className={fullWidth ? 'form-field form-field-full' : 'form-field'}>
      <label className="field-label">
        {label}
        {required ? <span className="required-asterisk"> *</span> : null}
      </label>
      {children}
      {error ? <span className="form-error">{error}</span> : null}
    </div>
  );
}

export default FormField;

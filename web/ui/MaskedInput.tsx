// An input with a Brazilian mask and an Enter shortcut. Enter's default is
// prevented only when `onEnterPress` is given: without a shortcut the
// surrounding form must still submit on Enter.
import { forwardRef, type InputHTMLAttributes, type KeyboardEvent } from 'react';
import { applyMask, maskInputMode, type MaskType } from './masks';

interface MaskedInputProps extends Omit<InputHTMLAttributes<HTMLInputElement>, 'onChange'> {
  mask?: MaskType;
  onChange?: (value: string) => void;
  onEnterPress?: () => void;
}

export const MaskedInput = forwardRef<HTMLInputElement, MaskedInputProps>(function MaskedInput(
  { mask = 'none', onChange, onEnterPress, onKeyDown, inputMode, ...rest },
  ref,
) {
  const handleKeyDown = (e: KeyboardEvent<HTMLInputElement>) => {
    if (e.key === 'Enter' && onEnterPress) {
      e.preventDefault();
      onEnterPress();
    }
    onKeyDown?.(e);
  };
  return (
    <input
      {...rest}
      ref={ref}
      inputMode={maskInputMode(mask, inputMode) as InputHTMLAttributes<HTMLInputElement>['inputMode']}
      onChange={(e) => onChange?.(applyMask(e.target.value, mask))}
      onKeyDown={handleKeyDown}
    />
  );
});

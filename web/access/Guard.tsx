// Permission gate of the UI. In "disable" mode the children are shown but
// really disabled: a disabled fieldset turns off every control inside, and a
// click, Enter or submit that reaches the block anyway (a link, Ctrl+Enter of
// the dialog, a programmatic submit) is stopped before the children's own
// handlers. The block is not made inert: its tooltip must still show.
// Pages still check the right in their handlers and services check it again.

import type { ReactNode, SyntheticEvent } from 'react';

const GUARD_DEFAULT_REASON = 'Ação não permitida';

interface GuardProps {
  allowed: boolean;
  mode?: 'hide' | 'disable';
  reason?: string;
  children?: ReactNode;
  className?: string;
}

function stop(e: SyntheticEvent): void {
  e.preventDefault();
  e.stopPropagation();
}

export function Guard({ allowed, mode = 'hide', reason, children, className }: GuardProps) {
  if (allowed) return <>{children}</>;
  if (mode === 'hide') return null;
  return (
    <div
      className={className ? `guard-disabled ${className}` : 'guard-disabled'}
      title={reason || GUARD_DEFAULT_REASON}
      aria-disabled="true"
      onSubmitCapture={stop}
      onClickCapture={stop}
      onKeyDownCapture={(e) => {
        if (e.key === 'Enter' || e.key === ' ') stop(e);
      }}
    >
      <fieldset disabled className="guard-fieldset" style={{ border: 0, margin: 0, padding: 0, minWidth: 0 }}>
        {children}
      </fieldset>
      {reason ? <span className="guard-reason">{reason}</span> : null}
    </div>
  );
}

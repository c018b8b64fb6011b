import type { ReactNode } from 'react';

interface PageToolbarProps {
  left?: ReactNode;
  right?: ReactNode;
  children?: ReactNode;
  sticky?: boolean;
}

export function PageToolbar({ left, right, children, sticky = true }: PageToolbarProps) {
  const slots = Boolean(left || right);
  const classes = ['ks-page-toolbar'];
  if (sticky) classes.push('ks-page-toolbar--sticky');
  if (slots) classes.push('ks-page-toolbar--slots');
  if (slots && children) classes.push('ks-page-toolbar--stacked');
  return (
    <div className={classes.join(' ')} role="toolbar">
      {slots ? (
        <div className="ks-page-toolbar__row ks-page-toolbar__row--slots">
          <div className="ks-page-toolbar__left">{left}</div>
          <div className="ks-page-toolbar__right">{right}</div>
        </div>
      ) : null}
      {children ? <div className="ks-page-toolbar__row ks-page-toolbar__row--content">{children}</div> : null}
    </div>
  );
}

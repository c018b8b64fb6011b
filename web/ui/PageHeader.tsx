import type { ReactNode } from 'react';

interface PageHeaderProps {
  kicker?: ReactNode;
  title?: ReactNode;
  subtitle?: ReactNode;
  actions?: ReactNode;
  right?: ReactNode;
  children?: ReactNode;
}

export function PageHeader({ kicker, title, subtitle, actions, right, children }: PageHeaderProps) {
  return (
    <header className="ks-page-header">
      <div className="ks-page-header__top">
        <div className="ks-page-header__titles">
          {kicker ? <span className="ks-page-header__kicker">{kicker}</span> : null}
          {title ? <h1 className="ks-page-header__title">{title}</h1> : null}
          {subtitle ? <p className="ks-page-header__subtitle">{subtitle}</p> : null}
        </div>
        {right || actions ? (
          <div className="ks-page-header__right">
            {right ? <div className="ks-page-header__rightslot">{right}</div> : null}
            {actions ? <div className="ks-page-header__actions">{actions}</div> : null}
          </div>
        ) : null}
      </div>
      {children ? <div className="ks-page-header__bottom">{children}</div> : null}
    </header>
  );
}

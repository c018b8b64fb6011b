import { memo, type ReactNode } from 'react';
import { Icon3D } from './Icon';

export interface StatCardProps {
  title: ReactNode;
  value: ReactNode;
  subtitle?: ReactNode;
  icon?: ReactNode;
  color?: string;
  info?: string;
}

export const StatCard = memo(function StatCard({ title, value, subtitle, icon, color = 'blue', info }: StatCardProps) {
  return (
    <div className="stat-card">
      {icon ? <Icon3D icon={icon} color={color === 'blue-dark' ? 'blue' : color} size="sm" /> : null}
      <div className="stat-card__body">
        <div className="stat-card__title">
          {title}
          {info ? (
            <span className="stat-card__info" title={info} aria-label={info} role="img">
              ℹ️
            </span>
          ) : null}
        </div>
        <div className="stat-card__value">{value}</div>
        {subtitle ? <div className="stat-card__subtitle">{subtitle}</div> : null}
      </div>
    </div>
  );
});

export default StatCard;

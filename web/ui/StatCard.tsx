import { memo, type ReactNode } from 'react';
import { Icon3D } from './Icon';

interface StatCardProps {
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
      <div className="stat-content">
        <div className="stat-title-row">
          <span className="stat-title">{title}</span>
          {info ? (
            <span className="stat-info" title={info} aria-label={info} role="img">
              ℹ️
            </span>
          ) : null}
        </div>
        <div className="stat-value">{value}</div>
        {subtitle ? <div className="stat-subtitle">{subtitle}</div> : null}
      </div>
    </div>
  );
});

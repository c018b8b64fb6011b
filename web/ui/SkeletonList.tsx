export interface SkeletonListProps {
  count?: number;
  variant?: 'card' | 'row' | string;
}

export function SkeletonList({ count = 6, variant = 'card' }: SkeletonListProps) {
  const n = Number.isFinite(count) && count > 0 ? Math.floor(count) : 0;
  return (
    <div className={`ks-skeleton-list ks-skeleton-list--${variant}`} aria-busy="true" aria-live="polite">
      {Array.from({ length: n }, (_, i) => (
        <div key={i} className="ks-skeleton-item">
          <div className="ks-skeleton-line" style={{ width: '60%' }} />
          <div className="ks-skeleton-line" style={{ width: '40%' }} />
        </div>
      ))}
    </div>
  );
}

export default SkeletonList;

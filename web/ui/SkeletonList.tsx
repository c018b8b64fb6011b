interface SkeletonListProps {
  count?: number;
  variant?: 'card' | 'row' | string;
}

export function SkeletonList({ count = 6, variant = 'card' }: SkeletonListProps) {
  const n = Number.isFinite(count) && count > 0 ? Math.floor(count) : 0;
  return (
    <div className={`ks-skeleton-list ks-skeleton-list--${variant}`} aria-busy="true" aria-live="polite">
      {Array.from({ length: n }, (_, i) => (
        <div key={i} className={`ks-skeleton-item ks-skeleton-item--${variant}`}>
          <div className="ks-skeleton-line ks-w-60" />
          <div className="ks-skeleton-line ks-w-40" />
        </div>
      ))}
    </div>
  );
}

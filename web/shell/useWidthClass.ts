// The layout's width class, followed through window resizes. A window drag
// fires many resize events; the class is recomputed once, 150 ms after the
// last of them, at the next frame.
import { useEffect, useState } from 'react';
import { widthClassFor, type WidthClass } from './layout-model';

const RESIZE_SETTLE_MS = 150;

function currentWidthClass(): WidthClass {
  return widthClassFor(typeof window === 'undefined' ? 1280 : window.innerWidth);
}

export function useWidthClass(): WidthClass {
  const [widthClass, setWidthClass] = useState<WidthClass>(currentWidthClass);
  useEffect(() => {
    let timer: ReturnType<typeof setTimeout> | null = null;
    let frame = 0;
    const onResize = () => {
      if (timer !== null) clearTimeout(timer);
      timer = setTimeout(() => {
        timer = null;
        cancelAnimationFrame(frame);
        frame = requestAnimationFrame(() => setWidthClass(currentWidthClass()));
      }, RESIZE_SETTLE_MS);
    };
    window.addEventListener('resize', onResize);
    // A resize between the first render and this subscription was missed.
    setWidthClass(currentWidthClass());
    return () => {
      window.removeEventListener('resize', onResize);
      if (timer !== null) clearTimeout(timer);
      cancelAnimationFrame(frame);
    };
  }, []);
  return widthClass;
}

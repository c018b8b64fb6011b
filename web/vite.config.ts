import { defineConfig } from 'vite';
import react from '@vitejs/plugin-react';

export default defineConfig({
  root: import.meta.dirname,
  plugins: [react()],
  build: {
    outDir: '../dist',
    emptyOutDir: true,
    // One style sheet for the whole application: styles added per chunk would
    // need a nonce of their own under the page's policy.
    cssCodeSplit: false,
    target: 'es2022',
  },
});

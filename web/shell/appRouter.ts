// The one browser router of the page, made by the entry module once the
// start address is settled (the router reads it when made). Kept apart from
// the route table so tests drive the same routes on a memory router without
// touching the window's history.
import { createBrowserRouter } from 'react-router';
import { appRoutes } from './routes';

export function createAppRouter() {
  return createBrowserRouter(appRoutes);
}

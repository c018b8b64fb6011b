// The one browser router of the page, made when the entry module mounts the
// tree. Kept apart from the route table so tests drive the same routes on a
// memory router without touching the window's history.
import { createBrowserRouter } from 'react-router';
import { appRoutes } from './routes';

export const appRouter = createBrowserRouter(appRoutes);

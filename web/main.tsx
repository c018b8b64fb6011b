// Entry module of the web application, evaluated by the start document: it
// runs the boot (web/shell/boot.tsx) once per page load.
import { createAppRouter } from './shell/appRouter';
import { createBootPlan, openLoginAtFirstStart, runBoot } from './shell/boot';
import { loadLoginPage } from './shell/routes';
import './styles/app.css';

// Every start ends at the login: fetch its module while the entry module
// finishes and the tree mounts, instead of after them.
loadLoginPage().catch(() => undefined);

openLoginAtFirstStart();
void runBoot(createBootPlan({ console, router: createAppRouter() }), { document, console });

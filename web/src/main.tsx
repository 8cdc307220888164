import { StrictMode } from "react";
import { createRoot } from "react-dom/client";
import { isInsideHost } from "./data/hostDetect";
import { I18nProvider } from "./ui/i18n";
import { PageRoot } from "./ui/shell/PageRoot";
import "./ui/theme";

createRoot(document.getElementById("root")!).render(
  <StrictMode>
    <I18nProvider>
      <PageRoot isHost={isInsideHost()} />
    </I18nProvider>
  </StrictMode>,
);

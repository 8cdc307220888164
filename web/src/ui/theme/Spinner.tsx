/** The 32 px loading spinner: a line-strong ring with a gold head, turning without end. */
export function Spinner() {
  return <div className="spinner animate-spin360" role="status" aria-label="loading" />;
}

/**
 * The page shown until the interface has started: the spinner centred on an "app-bg" page.
 * Props: none.
 */
export function StartupSpinnerPage() {
  return (
    <div className="app-bg page-center">
      <Spinner />
    </div>
  );
}

/** Stacking layers, lowest first; the same values as the --z-* properties of tokens.css. */
export const LAYERS = {
  sticky: 10,
  panel: 20,
  popover: 30,
  dialog: 50,
  palette: 60,
  signin: 70,
} as const;

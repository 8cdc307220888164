// Importing this module once (from the page entry) installs the fonts and the theme's sheets.
import "./theme.css";

export { LAYERS } from "./layers";
export { Spinner, StartupSpinnerPage } from "./Spinner";
export { Avatar, avatarBackground } from "./Avatar";

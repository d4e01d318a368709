// The texts the user reads. A taken download is told in the words of the plug-in's status window.
export const TAKEN_TITLE = "Download has been catched by Kestrand...";
export const TAKEN_MESSAGE = "Click 'Previous' to go back and keep browsing.";
export const NOT_TAKEN_TITLE = "Kestrand could not take over the download!";
export const LEFT_TO_BROWSER = "The browser downloads the file itself.";
export const DECLARED_UNKNOWN = "Downloads stay with the browser until this is mended.";
export const CLICK_FOR_HELP = "Click here for help.";
export const MENU_TITLE = "Download with Kestrand";
export const NOT_DECLARED = "Its type is not one the plug-in declares.";
export const LINK_NOT_TAKEN = "Nothing was downloaded.";
export const HAND_OVER_OFF = "Hand-over is switched off.";
export const NOT_FETCHABLE = "The download manager cannot fetch this address.";

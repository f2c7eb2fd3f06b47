function writeTemplate(result, file)
% WRITETEMPLATE  Keeps a learned template in a JSON text file.
%   writeTemplate(result, file) writes the elements, their means and gains,
%   the options, the parameters of the filter front end and the training
%   images' names and scores of result (what learnTemplate returns), and
%   no image data. readTemplate reads it back, and scoreImages scores new
%   images with what it reads. The format, "tavrin-template" version 1, is
%   described in the README ("The template file"); the file is the same,
%   byte for byte, as the Python front writes. Every number is written so
%   that it reads back to the same double (up to 17 digits); NaN and Inf
%   become null. A template that its file could not hold (an element off
%   the candidate grid, a mean that is not above 0, a name that is not
%   UTF-8) is refused before anything is written.
%
%   Errors: writeTemplate:badResult when result lacks a field or is not a
%   template that readTemplate would read back; writeTemplate:cannotWrite
%   when the file cannot be written.
%
%   See also READTEMPLATE, SCOREIMAGES, WRITETEMPLATECSV.

tavrinCore('writeTemplate', result, file);
end

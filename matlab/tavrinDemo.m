function varargout = tavrinDemo(outFolder)
% TAVRINDEMO  Learns the template of the default images and draws it.
%   tavrinDemo
%   tavrinDemo(outFolder)
%   result = tavrinDemo(...)   also returns what learnTemplate returned
%
%   Learns, with the default options of learnTemplate, the template shared
%   by the images in the data folder beside this file (the capital letter
%   A in 27 typefaces, see data/FONTS.md), and writes with
%   writeTemplatePictures, into outFolder (default out/demo under the
%   current folder, made if missing):
%     template.png  the learned template: the outline of an A
%     images.png    each letter with the template, as it deforms it, in
%                   red, labelled with its file name and score
%     steps.png     tile k holds the first k elements, the k-th in red
%     scores.png    the mean score and the gain of each step
%     template.json the template (writeTemplate), for scoreImages later
%     elements.csv, scores.csv  the elements and the image scores
%   Needs the built Tavrin1 command on the path (run make in this folder).
%
%   See also LEARNTEMPLATE, WRITETEMPLATEPICTURES, TAVRIN1.

if nargin < 1
  outFolder = fullfile(pwd, 'out', 'demo');
end
dataFolder = fullfile(fileparts(mfilename('fullpath')), 'data');
started = tic;
result = learnTemplate(dataFolder);
files = writeTemplatePictures(result, outFolder);
tables = writeTemplateCsv(result, outFolder);
files.json = fullfile(outFolder, 'template.json');
writeTemplate(result, files.json);
fprintf('Learned %d elements from %d images in %.1f s.\n', numel(result.elements.x), ...
        numel(result.images), toc(started));
fprintf(['Pictures and files:\n  %s   the template\n  %s   the images with their deformed templates\n' ...
         '  %s   the first k elements in tile k\n  %s   mean score and gain per step\n' ...
         '  %s   the template, for readTemplate and scoreImages\n  %s, %s   elements and image scores\n'], ...
        files.template, files.images, files.steps, files.scores, files.json, tables.elements, tables.scores);
% The result is returned only when asked for, so that a bare call does not
% print the whole struct.
if nargout > 0
  varargout{1} = result;
end
end
